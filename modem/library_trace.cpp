/*
 * Writes the call trace to standard error. Tracing reads KIVMOD_TRACE once into the trace's state.
 * A line about a call is built in pieces: TraceCalling or TraceCall begins it and clears
 * argumentsStarted, each argument writer goes through NextArgument, and TraceCallingDone or
 * TraceStatus ends it. The other functions print whole lines and touch no state.
 */
#include "library_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

static const char* const ON_WORDS[] = {"1", "yes", "true", "on"};
// The empty string is listed so that a set but empty KIVMOD_TRACE counts as Off rather than
// Unrecognised.
static const char* const OFF_WORDS[] = {"", "0", "no", "false", "off"};

TraceSetting ReadTraceSetting(const char* value) {
  // Null means the variable is unset, which is Off.
  if (!value) return TraceSetting::Off;
  for (const char* word : ON_WORDS) {
    // _stricmp ignores case, so "YES" or "On" match as well.
    if (_stricmp(value, word) == 0) return TraceSetting::On;
  }
  for (const char* word : OFF_WORDS) {
    if (_stricmp(value, word) == 0) return TraceSetting::Off;
  }
  return TraceSetting::Unrecognised;
}

// Quoted, never past `capacity` bytes, with the bytes that would break the
// line escaped.
static void WriteQuoted(const char* text, size_t capacity) {
  fputc('"', stderr);
  // The loop stops at `capacity` even with no terminator in reach; SIZE_MAX leaves only the
  // terminator to stop it.
  for (size_t i = 0; i < capacity && text[i] != '\0'; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Control bytes, DEL and the quote itself are written as hex, so a newline becomes \x0a and
    // the line and its closing quote stay whole.
    if (c < 0x20 || c == 0x7f || c == '"') {
      fprintf(stderr, "\\x%02x", c);
    } else {
      fputc(c, stderr);
    }
  }
  fputc('"', stderr);
}

bool Tracing(LibraryTrace* trace) {
  if (trace->state == TraceState::Unread) {
    const char* value = getenv("KIVMOD_TRACE");
    TraceSetting setting = ReadTraceSetting(value);
    if (setting == TraceSetting::Unrecognised) {
      fputs("Kivmod: KIVMOD_TRACE=", stderr);
      // Unrecognised is only returned for a non-null value, so `value` can be read here.
      WriteQuoted(value, SIZE_MAX);
      fputs(" is not understood (1, yes, true, on trace; 0, no, false, off do not): tracing\n",
            stderr);
    }
    // Unrecognised falls to On, and since the state leaves Unread the complaint above is printed
    // once a run.
    trace->state = setting == TraceSetting::Off ? TraceState::Off : TraceState::On;
  }
  return trace->state == TraceState::On;
}

void TraceCalling(LibraryTrace* trace, const char* entryPoint) {
  fprintf(stderr, "Kivmod: trace: calling %s(", entryPoint);
  trace->argumentsStarted = false;
}

static void NextArgument(LibraryTrace* trace) {
  // Every argument but the first gets a comma before it: "f(1, "a")".
  if (trace->argumentsStarted) fputs(", ", stderr);
  trace->argumentsStarted = true;
}

void TraceOutputsToCome(LibraryTrace* trace) {
  NextArgument(trace);
  fputs("...", stderr);
}

void TraceCallingDone(void) { fputs(")\n", stderr); }

void TraceCall(LibraryTrace* trace, const char* entryPoint) {
  fprintf(stderr, "Kivmod: trace: %s(", entryPoint);
  trace->argumentsStarted = false;
}

void TraceNumber(LibraryTrace* trace, uint32_t value) {
  NextArgument(trace);
  // unsigned long holds every uint32_t, and matches %lu.
  fprintf(stderr, "%lu", static_cast<unsigned long>(value));
}

void TraceString(LibraryTrace* trace, const char* text, size_t capacity) {
  NextArgument(trace);
  WriteQuoted(text, capacity);
}

void TraceDescriptor(LibraryTrace* trace, const uint32_t* firmwareId, const uint32_t* technology,
                     const uint32_t* carrier, const uint32_t* region,
                     const uint32_t* gpsCapability) {
  NextArgument(trace);
  fprintf(stderr, "ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu",
          static_cast<unsigned long>(*firmwareId), static_cast<unsigned long>(*technology),
          static_cast<unsigned long>(*carrier), static_cast<unsigned long>(*region),
          static_cast<unsigned long>(*gpsCapability));
}

void TraceValuesNotTaken(LibraryTrace* trace) {
  NextArgument(trace);
  fputs("ID=- Tech=- Carr=- Rgn=- GPS=-", stderr);
}

void TraceStatus(uint32_t status) {
  // The ") " closes the parenthesis TraceCall opened, e.g. "GetImageStoreA(410, "C:\x") = 0".
  fprintf(stderr, ") = %lu\n", static_cast<unsigned long>(status));
}

void TraceSearch(const char* name, const char* found) {
  fprintf(stderr, "Kivmod: trace: search for \"%s\" = %s\n", name, found ? found : "NULL");
}

void TraceLoading(const char* file, const char* flags) {
  fprintf(stderr, "Kivmod: trace: calling LoadLibraryExA(\"%s\", %s)\n", file, flags);
}

void TraceLoad(const char* file, const char* flags, const char* loaded) {
  fprintf(stderr, "Kivmod: trace: LoadLibraryExA(\"%s\", %s) = %s\n", file, flags,
          loaded ? loaded : "NULL");
}

void TraceLibraryIdentity(const char* file, const LibraryIdentity& identity) {
  char version[24];
  FormatLibraryVersion(identity, version, sizeof version);
  const char* none = identity.read == LibraryVersionRead::Missing ? "none (no version resource)"
                     : identity.read == LibraryVersionRead::Damaged
                         ? "none (damaged version resource)"
                     : identity.read == LibraryVersionRead::NotKept
                         ? "none (the system's libraries carry no version resource)"
                         : "none";
  // An empty version means there is none, so the reason chosen above is printed in its place.
  fprintf(stderr, "Kivmod: trace: version of %s = %s, %u-bit\n", file,
          version[0] != '\0' ? version : none, identity.bits);
}

void TraceNote(const char* sentence) { fprintf(stderr, "Kivmod: trace: %s\n", sentence); }

void TraceUnloading(const char* file) {
  fprintf(stderr, "Kivmod: trace: calling FreeLibrary(%s)\n", file);
}

void TraceUnload(const char* file) { fprintf(stderr, "Kivmod: trace: FreeLibrary(%s)\n", file); }
