#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "output_descriptor.h"
#include "windows_shim.h"

// Kivmod's standard output is a descriptor of its own for the same file,
// so that a library that closes descriptor 1, or puts another file there,
// takes nothing of what Kivmod printed or prints with it (Windows' C
// runtime keeps its own handle too). STDOUT_FILENO where none could be had.
static int outputDescriptor = STDOUT_FILENO;

int StandardOutputDescriptor(void) { return outputDescriptor; }

static bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(outputDescriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

static ssize_t WriteWithCarriageReturns(void* /*cookie*/, const char* data, size_t size) {
  char translated[2048];
  size_t used = 0;
  for (size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof translated) {
      if (!WriteAll(translated, used)) return -1;
      used = 0;
    }
    if (data[i] == '\n') translated[used++] = '\r';
    translated[used++] = data[i];
  }
  if (!WriteAll(translated, used)) return -1;
  return static_cast<ssize_t>(size);
}

int _setmode(int fd, int mode) {
  if (fd != STDOUT_FILENO || (mode != _O_TEXT && mode != _O_BINARY)) {
    errno = EINVAL;
    return -1;
  }
  // On Windows a write to a pipe whose reader has gone simply fails; here it
  // would kill the process, and a script piping Kivmod into head would get
  // 141 instead of the status of a request already handed to the library.
  signal(SIGPIPE, SIG_IGN);
  int own = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // Standard output starts untranslated, as a binary stream.
  FILE* stream = nullptr;
  if (mode == _O_BINARY) {
    if (own < 0) return _O_BINARY;
    stream = fdopen(own, "wb");
  } else {
    cookie_io_functions_t textMode = {nullptr, WriteWithCarriageReturns, nullptr, nullptr};
    stream = fopencookie(nullptr, "w", textMode);
    if (stream && isatty(STDOUT_FILENO)) setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
  }
  if (!stream) {
    if (own >= 0) close(own);
    return mode == _O_BINARY ? _O_BINARY : -1;
  }
  if (own >= 0) outputDescriptor = own;
  fflush(stdout);
  stdout = stream;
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
  FILE* stream = !descriptor                    ? nullptr
                 : *descriptor == STDOUT_FILENO ? stdout
                 : *descriptor == STDERR_FILENO ? stderr
                                                : nullptr;
  if (!stream || !buffer || !isatty(*descriptor)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* text = static_cast<const WCHAR*>(buffer);
  DWORD done = 0;
  for (; done < count; ++done) {
    if (fputc(static_cast<unsigned char>(text[done]), stream) == EOF) break;
  }
  if (written) *written = done;
  return done == count ? TRUE : FALSE;
}

void ExitProcess(UINT exitCode) { exit(exitCode > 255 ? 255 : static_cast<int>(exitCode)); }
