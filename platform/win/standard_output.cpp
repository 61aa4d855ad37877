#include "standard_output.h"

#include <windows.h>

// The C runtime's errno says why a write failed only until the next call
// that sets it, and the failing write may have been any of the run's: the
// pipe itself is asked instead. A write of nothing reaches the pipe without
// putting a byte into it; once its reader has gone, Windows refuses it as a
// pipe being closed.
bool StandardOutputReaderGone(void) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || !output || GetFileType(output) != FILE_TYPE_PIPE) {
    return false;
  }
  DWORD written = 0;
  if (WriteFile(output, "", 0, &written, nullptr)) return false;
  DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}
