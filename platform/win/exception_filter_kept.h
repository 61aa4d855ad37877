// Kivmod's unhandled-exception filter stays the process's whatever the
// library does with SetUnhandledExceptionFilter: what the library sets is
// kept as the library's own filter, which Kivmod's calls after it has told
// the fault.
#pragma once

#include <windows.h>

// Sets `filter` as the process's unhandled-exception filter; once, before
// the library is first loaded.
void KeepUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// After each load of `library`: takes Kivmod's filter back if the library's
// initialisation replaced it, and points the library's imports of
// SetUnhandledExceptionFilter, and of GetProcAddress for it, at a stand-in
// that records the library's filter instead. It costs the load a few system
// calls, and a call into the library nothing.
void KeepFilterFromLibrary(HMODULE library);

// The filter the library set for itself, while the module that holds it is
// loaded; null for none.
LPTOP_LEVEL_EXCEPTION_FILTER LibrarysOwnFilter(void);
