// Which C runtimes of Microsoft's compilers (ucrtbase.dll, msvcr*.dll) the
// library brought into the process, for the fault handlers to reach their
// abort(). Only the Windows handlers use it.
#pragma once

#include <windows.h>

// From now on the loader tells Kivmod of each runtime loaded or unloaded,
// so that finding them costs no lookup: looking a runtime up by name that
// is not loaded makes the loader search the disk for it, and Wine opens and
// maps each file it finds. Once, before the first load.
void StartNoticingRuntimeLoads(void);

// Calls `watch` for each runtime loaded since the last time, once for each
// time it was loaded. Should the loader have refused to tell, every
// runtime loaded now is looked up by name instead.
void ForEachNewlyLoadedRuntime(void (*watch)(HMODULE runtime));
