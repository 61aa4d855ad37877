#include "binding_diagnostics.h"

#include <cstdio>
#include <cstring>

#include "code_page.h"
#include "library_search.h"

void ForgetBindingFailures(BindingExplanations* explanations) {
  explanations->loadFailureCount = 0;
  explanations->incompleteLibrary[0] = '\0';
  explanations->missingEntryPoints[0] = '\0';
}

void NoteLoadFailure(BindingExplanations* explanations, const char* file) {
  int& count = explanations->loadFailureCount;
  if (count == MOST_LOCATIONS) return;
  ExplainLoadFailure(file, explanations->loadFailures[count], sizeof explanations->loadFailures[0]);
  ++count;
}

void NoteMissingEntryPoint(BindingExplanations* explanations, HMODULE library,
                           const char* entryPoint) {
  auto& incomplete = explanations->incompleteLibrary;
  if (!incomplete[0] && GetModuleFileNameA(library, incomplete, sizeof incomplete) == 0) {
    snprintf(incomplete, sizeof incomplete, "QCWWAN.dll");
  }
  auto& missing = explanations->missingEntryPoints;
  size_t used = strlen(missing);
  snprintf(missing + used, sizeof missing - used, "%s%s", used ? ", " : "", entryPoint);
}

// An explanation may take a few lines; each is one of Kivmod's. The
// folders they name are shown as every name is, each character that would
// act as "?".
static void PrintLines(const char* text) {
  while (*text) {
    size_t length = strcspn(text, "\n");
    char line[sizeof BindingExplanations().loadFailures[0]];
    if (length >= sizeof line) length = sizeof line - 1;
    memcpy(line, text, length);
    size_t shown = MaskActingCharacters(line, length);
    fprintf(stderr, "Kivmod: %.*s\n", static_cast<int>(shown), line);
    text += length + (text[length] == '\n');
  }
}

void ExplainUnavailableLibrary(BindingExplanations* explanations) {
  if (explanations->unavailableExplained) return;
  explanations->unavailableExplained = true;
  for (int i = 0; i < explanations->loadFailureCount; ++i) {
    PrintLines(explanations->loadFailures[i]);
  }
  if (explanations->incompleteLibrary[0]) {
    char* library = explanations->incompleteLibrary;
    fprintf(stderr, "Kivmod: %.*s lacks entry points Kivmod needs: %s\n",
            static_cast<int>(MaskActingCharacters(library, strlen(library))), library,
            explanations->missingEntryPoints);
  }
}

void ExplainConnectFailure(BindingExplanations* explanations, uint32_t status) {
  if (explanations->connectFailureExplained) return;
  explanations->connectFailureExplained = true;
  fprintf(stderr, "Kivmod: the module did not connect: QCWWANConnect returned status %lu\n",
          static_cast<unsigned long>(status));
}
