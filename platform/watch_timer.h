// The one timer of the waiting notices (modem/library_call_watch.cpp). It
// must see a call that never returns, even one inside the library's
// initialisation, where Windows' loader holds a lock that keeps any thread
// from starting; it must never interrupt the library, whose sleeps and polls
// a signal would cut short; and it must cost a run that never waits next to
// nothing. On both systems a thread of its own, which sleeps until each
// expiry (Windows: running before the library is first loaded).
#pragma once

#include <cstddef>
#include <cstdint>

// What the timer calls at each expiry, on the timer's thread; returns the
// milliseconds until the next one. It runs while the run's thread may be
// anywhere, so it does no more than read the record the fault handlers
// read, compose a line and write it.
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
