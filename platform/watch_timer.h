// The one timer of the waiting notices (modem/library_call_watch.cpp). It
// must see a call that never returns, even one inside the library's
// initialisation, where Windows' loader holds a lock that keeps any thread
// from starting; and it must cost a run that never waits next to nothing.
// Linux: a POSIX timer that fires by a signal, with no thread at all.
// Windows: a thread of its own, running before the library is first loaded.
#pragma once

#include <cstddef>
#include <cstdint>

// What the timer calls at each expiry; returns the milliseconds until the
// next one. On Linux it runs as a signal handler, on whichever thread the
// signal finds, so it may do no more than a signal handler may: read the
// record the fault handlers read, compose a line and write it.
typedef uint32_t (*WatchTimerExpiry)(void);

// Starts the timer, its first expiry after `milliseconds`; false where the
// system gives none (nothing else depends on it). Returns once the timer
// runs, so that no lock taken later can keep it from starting.
bool StartWatchTimer(WatchTimerExpiry expiry, uint32_t milliseconds);
// Stops the timer; returns once no expiry is under way. Nothing of it is
// left behind: the run may start another.
void StopWatchTimer(void);

// Milliseconds on a clock that only goes forward, to within a few: cheap
// enough to read at every call into the library, and from an expiry.
uint32_t WatchClockMilliseconds(void);

// Writes `line` and the system's line end on standard error, as an expiry
// may: without the C runtime's stream or its lock.
void WriteWatchLine(const char* line, size_t length);
