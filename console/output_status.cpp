#include <cerrno>
#include <cstdio>
#include <cstring>

#include "firmware_console.h"
#include "standard_output.h"

// A full disk or a closed descriptor loses what the run printed, and the
// status of a run that went well must not say that all is well then. A
// status that is not 0 already says something went wrong and is kept. A
// reader that went away (Kivmod | head) chose to read no further: the run's
// status stays, so that a script still learns whether a request was made,
// however early the reader left.
uint32_t StatusAfterOutput(uint32_t status) {
  int error = 0;
  if (OutputWrittenInFull(&error) || error == EPIPE || StandardOutputReaderGone()) return status;
  fprintf(stderr, "Kivmod: standard output could not be written in full%s%s\n",
          error != 0 ? ": " : "", error != 0 ? strerror(error) : "");
  return status == 0 ? STATUS_OUTPUT_NOT_WRITTEN : status;
}
