// Why the library could not be bound, told on standard error in lines that
// begin "Kivmod: ", once per run although a run binds the library twice.
// Standard output never changes: the driver's messages stay as they are.
#pragma once

#include <cstdint>

#include "platform.h"

// Starts the account of one attempt to bind the library.
void ForgetBindingFailures(void);
// Right after loading `file` failed, or finding a plain name did.
void NoteLoadFailure(const char* file);
// A library that loaded lacks `entryPoint`; `library` names its file.
void NoteMissingEntryPoint(HMODULE library, const char* entryPoint);
// Says why the attempt ended without a library: what happened at each
// location, or which entry points the library lacks.
void ExplainUnavailableLibrary(void);
void ExplainConnectFailure(uint32_t status);
