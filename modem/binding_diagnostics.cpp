#include "binding_diagnostics.h"

#include <cstdio>
#include <cstring>

#include "library_search.h"

// One sentence for each location tried, and the library's missing entry
// points; fixed buffers, as everything in the tool.
static const int MOST_LOCATIONS = 4;
static char loadFailures[MOST_LOCATIONS][2048];
static int loadFailureCount;
static char incompleteLibrary[1024];
static char missingEntryPoints[512];
static bool unavailableExplained;
static bool connectFailureExplained;

void ForgetBindingFailures(void) {
  loadFailureCount = 0;
  incompleteLibrary[0] = '\0';
  missingEntryPoints[0] = '\0';
}

void NoteLoadFailure(const char* file) {
  if (loadFailureCount == MOST_LOCATIONS) return;
  ExplainLoadFailure(file, loadFailures[loadFailureCount], sizeof loadFailures[0]);
  ++loadFailureCount;
}

void NoteMissingEntryPoint(HMODULE library, const char* entryPoint) {
  if (!incompleteLibrary[0] &&
      GetModuleFileNameA(library, incompleteLibrary, sizeof incompleteLibrary) == 0) {
    snprintf(incompleteLibrary, sizeof incompleteLibrary, "QCWWAN.dll");
  }
  size_t used = strlen(missingEntryPoints);
  snprintf(missingEntryPoints + used, sizeof missingEntryPoints - used, "%s%s", used ? ", " : "",
           entryPoint);
}

// An explanation may take a few lines; each is one of Kivmod's.
static void PrintLines(const char* text) {
  while (*text) {
    size_t length = strcspn(text, "\n");
    fprintf(stderr, "Kivmod: %.*s\n", static_cast<int>(length), text);
    text += length + (text[length] == '\n');
  }
}

void ExplainUnavailableLibrary(void) {
  if (unavailableExplained) return;
  unavailableExplained = true;
  for (int i = 0; i < loadFailureCount; ++i) PrintLines(loadFailures[i]);
  if (incompleteLibrary[0]) {
    fprintf(stderr, "Kivmod: %s lacks entry points Kivmod needs: %s\n", incompleteLibrary,
            missingEntryPoints);
  }
}

void ExplainConnectFailure(uint32_t status) {
  if (connectFailureExplained) return;
  connectFailureExplained = true;
  fprintf(stderr, "Kivmod: the module did not connect: QCWWANConnect returned status %lu\n",
          static_cast<unsigned long>(status));
}
