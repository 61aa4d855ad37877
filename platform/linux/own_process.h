// Whose process and thread a hook of the library's faults runs in. The
// library may fork, and a child it forks inherits Kivmod's handlers, its
// atexit functions and a copy of standard output's buffer: there they must
// do nothing of Kivmod's. And it may run threads of its own, whose crash is
// no call's.
#pragma once

// Whether this is the process Kivmod started as, not a child the library forked.
bool InKivmodsProcess(void);
// Whether the calling thread is the one that runs Kivmod and calls the
// library; false on a thread the library started. Cheap and signal-safe.
bool OnKivmodsRunThread(void);
