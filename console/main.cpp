#include <cerrno>
#include <cstdio>
#include <cstring>

#include "firmware_console.h"
#include "kivmod_statuses.h"
#include "library_search.h"
#include "library_watch.h"
#include "platform.h"

// A full disk or a closed descriptor loses what the run printed, and the
// status of a run that went well must not say that all is well then. A
// status that is not 0 already says something went wrong and is kept. A
// reader that went away (Kivmod | head) chose to read no further: the run's
// status stays, so that a script still learns whether a request was made.
static uint32_t StatusAfterOutput(uint32_t status) {
  errno = 0;
  bool unwritten = fflush(stdout) != 0;
  int error = errno;
  unwritten = ferror(stdout) != 0 || unwritten;
  if (!unwritten || error == EPIPE) return status;
  fprintf(stderr, "Kivmod: standard output could not be written in full%s%s\n",
          error != 0 ? ": " : "", error != 0 ? strerror(error) : "");
  return status == 0 ? STATUS_OUTPUT_NOT_WRITTEN : status;
}

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_TEXT);
  RemoveCurrentFolderFromLibrarySearch();
  WatchForLibraryFaults();
  uint32_t status = RunFirmwareConsole(argc, argv);
  ExitProcess(StatusAfterOutput(status));
}
