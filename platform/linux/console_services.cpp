#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "output_descriptor.h"
#include "standard_output.h"
#include "windows_shim.h"

// Kivmod's standard output is a descriptor of its own for the same file
// (standard_output.h); STDOUT_FILENO where none could be had. Not passed on
// to a program the library runs.
static int outputDescriptor = STDOUT_FILENO;

int StandardOutputDescriptor(void) { return outputDescriptor; }

void KeepStandardOutput(void) {
  if (outputDescriptor != STDOUT_FILENO) return;
  int own = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (own >= 0) outputDescriptor = own;
}

int _setmode(int fd, int mode) {
  if (fd != STDOUT_FILENO || mode != _O_BINARY) {
    errno = EINVAL;
    return -1;
  }
  // On Windows a write to a pipe whose reader has gone simply fails; here it
  // would kill the process, and a script piping Kivmod into head would get
  // 141 instead of the status of a request already handed to the library.
  signal(SIGPIPE, SIG_IGN);
  return _O_BINARY;
}

// The three standard handles stand for their file descriptors: each points
// to one of these, so they last for the process.
static int standardDescriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

HANDLE GetStdHandle(DWORD standardHandle) {
  if (standardHandle == STD_INPUT_HANDLE) return &standardDescriptors[0];
  if (standardHandle == STD_OUTPUT_HANDLE) return &standardDescriptors[1];
  if (standardHandle == STD_ERROR_HANDLE) return &standardDescriptors[2];
  return INVALID_HANDLE_VALUE;
}

static const int* DescriptorFromHandle(const void* handle) {
  for (const int& descriptor : standardDescriptors) {
    if (handle == &descriptor) return &descriptor;
  }
  return nullptr;
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  const int* descriptor = DescriptorFromHandle(console);
  if (!descriptor || !isatty(*descriptor)) return FALSE;
  if (mode) *mode = 0;
  return TRUE;
}

BOOL WriteConsoleW(HANDLE console, const void* buffer, DWORD count, DWORD* written,
                   void* /*reserved*/) {
  const int* descriptor = DescriptorFromHandle(console);
  bool known = descriptor && (*descriptor == STDOUT_FILENO || *descriptor == STDERR_FILENO);
  if (!known || !buffer || !isatty(*descriptor)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* text = static_cast<const WCHAR*>(buffer);
  DWORD done = 0;
  // Standard output's bytes go where the rest of it waits; a write there
  // that fails is told at the run's end.
  while (*descriptor == STDOUT_FILENO && done < count) {
    char bytes[1024];
    size_t used = 0;
    for (; done < count && used < sizeof bytes; ++done)
      bytes[used++] = static_cast<char>(text[done]);
    WriteOutput(bytes, used);
  }
  for (; done < count; ++done) {
    if (fputc(static_cast<unsigned char>(text[done]), stderr) == EOF) break;
  }
  if (written) *written = done;
  return done == count ? TRUE : FALSE;
}

void ExitProcess(UINT exitCode) { exit(exitCode > 255 ? 255 : static_cast<int>(exitCode)); }
