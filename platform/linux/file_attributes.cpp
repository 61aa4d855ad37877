#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "drive_paths.h"
#include "windows_shim.h"

DWORD GetFileAttributesA(const char* path) {
  char native[PATH_MAX];
  if (!path || !MapDrivePath(path, native, sizeof native)) {
    SetLastError(path ? DrivePathFailure(path) : ERROR_FILENAME_EXCED_RANGE);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat status;
  if (stat(native, &status) != 0) {
    // A folder on the way that is a file: Windows says the path is not found.
    SetLastErrorFromErrno(errno);
    if (errno == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  // Names beginning with a dot are hidden, as Wine shows them.
  const char* name = strrchr(native, '/');
  name = name ? name + 1 : native;
  DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0')) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Wide text here holds a byte a unit (see MultiByteToWideChar).
DWORD GetFileAttributesW(const WCHAR* path) {
  char bytes[PATH_MAX];
  size_t length = 0;
  for (; path && path[length] != 0; ++length) {
    if (length + 1 >= sizeof bytes || path[length] < 0 || path[length] > 0xFF) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_FILE_ATTRIBUTES;
    }
    bytes[length] = static_cast<char>(path[length]);
  }
  bytes[length] = '\0';
  return GetFileAttributesA(path ? bytes : nullptr);
}
