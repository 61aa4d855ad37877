#include "standard_output.h"

#include <windows.h>

// The C runtime's errno says why a write failed only until the next call
// that sets it, and the failing write may have been any of the run's, so
// the handle is asked instead. A write to a pipe that blocks, as standard
// output's does, fails only once the pipe's reader has gone (Windows says
// ERROR_NO_DATA, "the pipe is being closed"). The pipe itself cannot tell
// it any better: a write of nothing, which Windows refuses then, Wine lets
// pass.
bool StandardOutputReaderGone(void) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output && output != INVALID_HANDLE_VALUE && GetFileType(output) == FILE_TYPE_PIPE;
}
