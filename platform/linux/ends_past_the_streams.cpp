// The ends of a Linux process that pass the C library's streams by: _exit,
// _Exit and quick_exit, called by the library from inside a call. What Kivmod
// printed waits in standard output's buffer while the library runs, and
// would die with the process. Writing it out before every call would cost a
// listing of 100,000 entries a write per entry, several times the listing's
// own time; so it is written out as such an end comes instead.
//
// Kivmod's own _exit and _Exit come first in the program's global scope
// (the link exports them: platform/CMakeLists.txt), where the library's
// calls to them are bound as it loads; the C library's own calls keep its
// own. An end past the C library itself (the exit_group system call made
// directly, SIGKILL) is beyond any of this: the README says so.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "library_watch.h"
#include "standard_output.h"

// The process that may write out the buffer: a child the library forks and
// ends with _exit (an exec that failed) holds a copy of it, which its
// parent writes out itself.
static pid_t runningProcess = getpid();

// Only inside a call: Kivmod's thread is then in the library, never in the
// middle of writing to the buffer, which has no lock.
static void WriteOutWhatWasPrinted(void) {
  if (!libraryWatch.callInProgress.load() || getpid() != runningProcess) return;
  FlushOutput();
}

[[noreturn]] static void EndPastTheStreams(int status) {
  WriteOutWhatWasPrinted();
  for (;;) syscall(SYS_exit_group, status);
}

extern "C" __attribute__((visibility("default"))) void _exit(int status) {
  EndPastTheStreams(status);
}
extern "C" __attribute__((visibility("default"))) void _Exit(int status) {
  EndPastTheStreams(status);
}

// quick_exit runs these, then the C library's own _exit.
// Registering fails only when the C library's table is full; quick_exit then
// loses what was printed, as it would without this.
__attribute__((constructor)) static void WatchQuickExit(void) {
  (void)at_quick_exit(WriteOutWhatWasPrinted);
}
