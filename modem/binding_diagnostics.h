// Why the library could not be bound, told on standard error in lines that
// begin "Kivmod: ", once per run although a run binds the library twice.
// Standard output never changes: the driver's messages stay as they are.
#pragma once

#include <cstdint>

#include "platform.h"

// One sentence for each location tried, and the library's missing entry
// points; fixed buffers, as everything in the tool.
constexpr int MOST_LOCATIONS = 4;

// What one run has to explain, part of its binding (ModemBinding): the
// account of the attempt in progress, and what was already said.
struct BindingExplanations {
  char loadFailures[MOST_LOCATIONS][2048];
  int loadFailureCount;
  char incompleteLibrary[1024];
  char missingEntryPoints[512];
  bool unavailableExplained;
  bool connectFailureExplained;
};

// Starts the account of one attempt to bind the library.
void ForgetBindingFailures(BindingExplanations* explanations);
// Right after loading `file` failed, or finding a plain name did.
void NoteLoadFailure(BindingExplanations* explanations, const char* file);
// A library that loaded lacks `entryPoint`; `library` names its file.
void NoteMissingEntryPoint(BindingExplanations* explanations, HMODULE library,
                           const char* entryPoint);
// Says why the attempt ended without a library: what happened at each
// location, or which entry points the library lacks.
void ExplainUnavailableLibrary(BindingExplanations* explanations);
void ExplainConnectFailure(BindingExplanations* explanations, uint32_t status);
