#include "library_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool argumentsStarted;

bool Tracing(void) {
  static const char* const SETTING = getenv("KIVMOD_TRACE");
  return SETTING && strcmp(SETTING, "1") == 0;
}

void TraceCall(const char* entryPoint) {
  fprintf(stderr, "Kivmod: trace: %s(", entryPoint);
  argumentsStarted = false;
}

static void NextArgument(void) {
  if (argumentsStarted) fputs(", ", stderr);
  argumentsStarted = true;
}

void TraceNumber(uint32_t value) {
  NextArgument();
  fprintf(stderr, "%lu", static_cast<unsigned long>(value));
}

void TraceString(const char* text, size_t capacity) {
  NextArgument();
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

void TraceLoad(const char* file, const char* loaded) {
  fprintf(stderr, "Kivmod: trace: LoadLibraryExA(\"%s\", LOAD_WITH_ALTERED_SEARCH_PATH) = %s\n",
          file, loaded ? loaded : "NULL");
}

void TraceNote(const char* sentence) { fprintf(stderr, "Kivmod: trace: %s\n", sentence); }

void TraceUnload(const char* file) { fprintf(stderr, "Kivmod: trace: FreeLibrary(%s)\n", file); }
