#include "standard_output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

static bool WriteAll(const char* bytes, size_t length);

// A console is written through the C runtime's text mode, as it always has
// been: Wine's console draws the same bytes otherwise when they come
// untranslated. The CR the buffer added before each LF is taken out again,
// and the runtime puts it back.
static bool WriteToConsoleAsText(const char* bytes, size_t length) {
  static bool textMode = false;
  if (!textMode) {
    _setmode(1, _O_TEXT);
    textMode = true;
  }
  size_t start = 0;
  for (size_t i = 1; i < length; ++i) {
    if (bytes[i] != '\n' || bytes[i - 1] != '\r' || i - 1 < start) continue;
    if (!WriteAll(bytes + start, i - 1 - start)) return false;
    start = i;
  }
  return WriteAll(bytes + start, length - start);
}

// Through the C runtime's own write, in binary mode (main.cpp), so that a
// failure leaves errno as it always has.
bool WriteStandardOutputBytes(const char* bytes, size_t length) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    return WriteToConsoleAsText(bytes, length);
  }
  return WriteAll(bytes, length);
}

static bool WriteAll(const char* bytes, size_t length) {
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
