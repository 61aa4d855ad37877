#include "standard_output.h"

#include <io.h>
#include <windows.h>

// Through the C runtime's own write, in binary mode (main.cpp), so that a
// failure leaves errno as it always has.
bool WriteStandardOutputBytes(const char* bytes, size_t length) {
  while (length > 0) {
    unsigned piece = length > 0x40000000 ? 0x40000000 : static_cast<unsigned>(length);
    int written = _write(1, bytes, piece);
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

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
