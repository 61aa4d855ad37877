// What the handlers of the library's faults (library_faults.cpp) and Kivmod's
// own ends of the process (ends_past_the_streams.cpp) share on Linux.
#pragma once

#include <cstddef>

// Writes out what the run printed, then `line` (room for one more byte
// after it) and a line end on standard error.
void TellOnStandardError(char* line, size_t length);

// When the library ends the process, from inside a call on Kivmod's thread
// or from a thread of its own, and this is Kivmod's process: says so and
// ends it with STATUS_ENDED_BY_LIBRARY (255 on Linux) rather than with the
// library's status, which may read as success. Returns otherwise.
void EndIfTheLibraryEndsTheProcess(void);

// Ends the process at once, past the C library: no atexit function, no stream.
[[noreturn]] void EndPastEverything(int status);

// Once the library is unloaded, the handlers it set for the fatal signals
// are forgotten with its code.
void ForgetLibrarysSignalHandlers(void);
