#include "library_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

static const char* const ON_WORDS[] = {"1", "yes", "true", "on"};
static const char* const OFF_WORDS[] = {"", "0", "no", "false", "off"};

TraceSetting ReadTraceSetting(const char* value) {
  if (!value) return TraceSetting::Off;
  for (const char* word : ON_WORDS) {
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
  for (size_t i = 0; i < capacity && text[i] != '\0'; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f || c == '"') {
      fprintf(stderr, "\\x%02x", c);
    } else {
      fputc(c, stderr);
    }
  }
  fputc('"', stderr);
}

// At file level, not a function-local static: a local static initialised at
// run time gets a thread-safe guard, whose functions live in libstdc++, and
// loading libstdc++ (with the libm and libgcc_s it needs) at every start was
// a large part of a whole run's time. Kivmod runs on one thread.
enum class TraceState { Unread, Off, On };
static TraceState traceState = TraceState::Unread;

bool Tracing(void) {
  if (traceState == TraceState::Unread) {
    const char* value = getenv("KIVMOD_TRACE");
    TraceSetting setting = ReadTraceSetting(value);
    if (setting == TraceSetting::Unrecognised) {
      fputs("Kivmod: KIVMOD_TRACE=", stderr);
      WriteQuoted(value, SIZE_MAX);
      fputs(" is not understood (1, yes, true, on trace; 0, no, false, off do not): tracing\n",
            stderr);
    }
    traceState = setting == TraceSetting::Off ? TraceState::Off : TraceState::On;
  }
  return traceState == TraceState::On;
}

static bool argumentsStarted;

void TraceCalling(const char* entryPoint) {
  fprintf(stderr, "Kivmod: trace: calling %s(", entryPoint);
  argumentsStarted = false;
}

static void NextArgument(void) {
  if (argumentsStarted) fputs(", ", stderr);
  argumentsStarted = true;
}

void TraceOutputsToCome(void) {
  NextArgument();
  fputs("...", stderr);
}

void TraceCallingDone(void) { fputs(")\n", stderr); }

void TraceCall(const char* entryPoint) {
  fprintf(stderr, "Kivmod: trace: %s(", entryPoint);
  argumentsStarted = false;
}

void TraceNumber(uint32_t value) {
  NextArgument();
  fprintf(stderr, "%lu", static_cast<unsigned long>(value));
}

void TraceString(const char* text, size_t capacity) {
  NextArgument();
  WriteQuoted(text, capacity);
}

void TraceDescriptor(const uint32_t* firmwareId, const uint32_t* technology,
                     const uint32_t* carrier, const uint32_t* region,
                     const uint32_t* gpsCapability) {
  NextArgument();
  fprintf(stderr, "ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu",
          static_cast<unsigned long>(*firmwareId), static_cast<unsigned long>(*technology),
          static_cast<unsigned long>(*carrier), static_cast<unsigned long>(*region),
          static_cast<unsigned long>(*gpsCapability));
}

void TraceValuesNotTaken(void) {
  NextArgument();
  fputs("ID=- Tech=- Carr=- Rgn=- GPS=-", stderr);
}

void TraceStatus(uint32_t status) {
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

void TraceNote(const char* sentence) { fprintf(stderr, "Kivmod: trace: %s\n", sentence); }

void TraceUnloading(const char* file) {
  fprintf(stderr, "Kivmod: trace: calling FreeLibrary(%s)\n", file);
}

void TraceUnload(const char* file) { fprintf(stderr, "Kivmod: trace: FreeLibrary(%s)\n", file); }
