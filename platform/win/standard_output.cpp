#include "standard_output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

static bool WriteAll(const char* bytes, size_t length);

// Kivmod's standard output is a descriptor of its own (standard_output.h),
// on a duplicate of standard output's handle that no process the library
// starts inherits. A library's _close(1) closes that handle, whichever C
// runtime it calls it in (each took descriptor 1's handle from the
// process's standard output), and its _dup2 replaces descriptor 1 in
// Kivmod's runtime, which it may share. Descriptor 1 where none could be
// had.
static int ownOutput = 1;

void KeepStandardOutput(void) {
  if (ownOutput != 1) return;
  HANDLE process = GetCurrentProcess();
  HANDLE own = nullptr;
  if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(_get_osfhandle(1)), process, &own, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    return;
  }
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(own), _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(own);
    return;
  }
  ownOutput = descriptor;
}

static HANDLE OwnOutputHandle(void) { return reinterpret_cast<HANDLE>(_get_osfhandle(ownOutput)); }

// A console is written through the C runtime's text mode, as it always has
// been: Wine's console draws the same bytes otherwise when they come
// untranslated. The CR the buffer added before each LF is taken out again,
// and the runtime puts it back.
static bool WriteToConsoleAsText(const char* bytes, size_t length) {
  static bool textMode = false;
  if (!textMode) {
    _setmode(ownOutput, _O_TEXT);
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
  if (GetConsoleMode(OwnOutputHandle(), &mode)) {
    return WriteToConsoleAsText(bytes, length);
  }
  return WriteAll(bytes, length);
}

static bool WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    unsigned piece = length > 0x40000000 ? 0x40000000 : static_cast<unsigned>(length);
    int written = _write(ownOutput, bytes, piece);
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
  HANDLE output = OwnOutputHandle();
  return output && output != INVALID_HANDLE_VALUE && GetFileType(output) == FILE_TYPE_PIPE;
}
