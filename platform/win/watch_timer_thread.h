// Whether the calling thread is the waiting notices' timer (watch_timer.cpp):
// a thread of Kivmod's own, which the fault handlers tell from the library's.
#pragma once

bool OnWatchTimerThread(void);
