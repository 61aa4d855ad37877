#include <cerrno>
#include <cstring>

#include "windows_shim.h"

// The application range of Windows error codes, which carries an errno that
// has no Windows code of its own here.
static const DWORD ERRNO_CODE_BASE = 0x20000000U;

// One code per errno, so that FormatMessageA can give the errno's own words back.
static const struct {
  int error;
  DWORD code;
} WINDOWS_CODES[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND}, {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},  {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTDIR, ERROR_DIRECTORY},
};

// Per thread, as Windows keeps it, so that a thread other than the run's (a
// library may start its own) never changes what the run's thread reads. The
// initial-exec model reaches it without the dynamic loader's
// __tls_get_addr, which a position-independent build would otherwise name.
static thread_local DWORD lastError __attribute__((tls_model("initial-exec")));

DWORD GetLastError(void) { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

void SetLastErrorFromErrno(int error) {
  if (error == EPERM) error = EACCES;
  for (const auto& known : WINDOWS_CODES) {
    if (known.error == error) {
      lastError = known.code;
      return;
    }
  }
  lastError = ERRNO_CODE_BASE + static_cast<DWORD>(error);
}

static const char* SentenceFor(DWORD code) {
  if (code == ERROR_PATH_NOT_FOUND) return strerror(ENOENT);
  if (code == ERROR_NO_MORE_FILES) return "No more files";
  for (const auto& known : WINDOWS_CODES) {
    if (known.code == code) return strerror(known.error);
  }
  if (code > ERRNO_CODE_BASE && code - ERRNO_CODE_BASE < 0x10000U) {
    return strerror(static_cast<int>(code - ERRNO_CODE_BASE));
  }
  return nullptr;
}

DWORD FormatMessageA(DWORD flags, const void* /*source*/, DWORD messageId, DWORD /*languageId*/,
                     char* buffer, DWORD size, va_list* /*arguments*/) {
  const char* sentence = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? SentenceFor(messageId) : nullptr;
  if (!sentence || !buffer || size == 0) return 0;
  int written = snprintf(buffer, size, "%s", sentence);
  if (written < 0 || static_cast<DWORD>(written) >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<DWORD>(written);
}
