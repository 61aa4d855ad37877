#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "drive_paths.h"
#include "windows_shim.h"

DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart) {
  char native[PATH_MAX];
  if (!path || !MapDrivePath(path, native, sizeof native)) {
    SetLastError(path ? DrivePathFailure(path) : ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  char full[2 * PATH_MAX];
  if (native[0] == '/') {
    snprintf(full, sizeof full, "%s", native);
  } else {
    char current[PATH_MAX];
    if (!getcwd(current, sizeof current)) {
      SetLastErrorFromErrno(errno);
      return 0;
    }
    snprintf(full, sizeof full, "%s/%s", current, native);
  }
  size_t length = strlen(full);
  if (length >= size) return static_cast<DWORD>(length + 1);
  memcpy(buffer, full, length + 1);
  if (filePart) {
    char* lastSlash = strrchr(buffer, '/');
    *filePart = lastSlash ? lastSlash + 1 : buffer;
  }
  return static_cast<DWORD>(length);
}
