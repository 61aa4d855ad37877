// The ends of a Linux process that pass the C library's streams by: _exit,
// _Exit and quick_exit, called by the library from inside a call or from a
// thread of its own. What Kivmod printed waits in standard output's buffer
// while the library runs, and would die with the process; and the status
// would be the library's, which may read as success. Writing it out before
// every call would cost a listing of 100,000 entries a write per entry,
// several times the listing's own time; so such an end is told as exit()
// inside a call is: what was printed written out, a line that names the
// call, and STATUS_ENDED_BY_LIBRARY (library_faults.cpp).
//
// Kivmod's own _exit and _Exit come first in the program's global scope
// (the link exports them: platform/CMakeLists.txt), where the library's
// calls to them are bound as it loads; the C library's own calls keep its
// own. An end past the C library itself (the exit_group system call made
// directly, SIGKILL) is beyond any of this: the README says so.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "library_ends.h"

void EndPastEverything(int status) {
  for (;;) syscall(SYS_exit_group, status);
}

// A child the library forks and ends with _exit (an exec that failed) ends
// as it asks: its copy of the stream is its parent's to write.
[[noreturn]] static void EndPastTheStreams(int status) {
  EndIfTheLibraryEndsTheProcess();
  EndPastEverything(status);
}

extern "C" __attribute__((visibility("default"))) void _exit(int status) {
  EndPastTheStreams(status);
}
extern "C" __attribute__((visibility("default"))) void _Exit(int status) {
  EndPastTheStreams(status);
}

// quick_exit runs these, then the C library's own _exit.
// Registering fails only when the C library's table is full; quick_exit then
// ends as it would without this.
__attribute__((constructor)) static void WatchQuickExit(void) {
  (void)at_quick_exit(EndIfTheLibraryEndsTheProcess);
}
