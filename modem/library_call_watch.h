// The binding's side of the record the fault handlers read
// (library_watch.h): which call into the library is in progress, and what it
// was lent. While one call lasts long, standard error says so.
#pragma once

#include <cstdint>

#include "library_watch.h"

// Around the run's calls into the library: from before its first loading,
// the guard pages of the lent buffers are up and the waiting notices' timer
// runs; once the run ends, both are gone again, so that nothing of the watch
// outlives the run (a leak checker reads all of the program's data, and
// would fault on a guard page).
void StartWatchingLibraryCalls(void);
void StopWatchingLibraryCalls(void);

// Around every call into the library, its loading and its unloading: `what`
// is the entry point's name, LIBRARY_LOADING or LIBRARY_UNLOADING, and lasts
// as long as the run. Leaving ends every loan of the call.
void EnterLibraryCall(const char* what);
void LeaveLibraryCall(void);

// A call that lasts this long gets a line on standard error, "Kivmod: still
// waiting for QCWWAN.dll in QCWWANConnect (10 s)", and again at every
// interval after it; nothing is cut short.
constexpr uint32_t FIRST_WAITING_NOTICE_SECONDS = 10;
constexpr uint32_t WAITING_NOTICE_INTERVAL_SECONDS = 30;
// For tests only: how many milliseconds each second of the notices lasts
// (1 to 1000), so that a test need not wait ten seconds for one; 0 leaves
// them out, and the timer with them (qemu's emulation of 32-bit Wine
// handles the faults Wine lives on badly once a program has a second
// thread, which the timer is on Windows). Read as the run starts.
constexpr char TEST_SECOND_VARIABLE[] = "KIVMOD_TEST_SECOND_MS";
