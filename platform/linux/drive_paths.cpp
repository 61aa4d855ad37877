#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive_paths.h"
#include "windows_shim.h"

// Where the drive root comes from: KIVMOD_DRIVE_ROOT when set, else
// HOME's .wine (HOME unset stands for "/").
struct RootSetting {
  const char* variable;
  const char* value;
  const char* below;  // what follows the value
};

static RootSetting DriveRootSetting(void) {
  const char* configured = getenv("KIVMOD_DRIVE_ROOT");
  if (configured && configured[0]) return {"KIVMOD_DRIVE_ROOT", configured, ""};
  const char* home = getenv("HOME");
  return {"HOME", home ? home : "", "/.wine"};
}

static bool IsRelative(const RootSetting& setting) {
  return setting.value[0] != '\0' && setting.value[0] != '/';
}

// Where drive letters live: the same layout as a Wine prefix, so that the
// Linux build and Kivmod.exe under Wine see the same C:.
static bool DriveRoot(char* root, size_t capacity) {
  RootSetting setting = DriveRootSetting();
  if (IsRelative(setting)) return false;
  return static_cast<size_t>(snprintf(root, capacity, "%s%s", setting.value, setting.below)) <
         capacity;
}

static bool HasRelativeDriveRoot(void) { return IsRelative(DriveRootSetting()); }

bool DescribeRelativeDriveRoot(char* sentence, size_t capacity) {
  RootSetting setting = DriveRootSetting();
  if (!IsRelative(setting) || capacity == 0) return false;
  snprintf(sentence, capacity,
           "%s=%s is not an absolute folder, so no drive letter (C:, D:) is looked for: drives "
           "lie in $%s%s, which would then follow whatever folder Kivmod is run from",
           setting.variable, setting.value, setting.variable, setting.below);
  return true;
}

static bool HasDriveLetter(const char* path) {
  return isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

DWORD DrivePathFailure(const char* windowsPath) {
  return HasDriveLetter(windowsPath) && HasRelativeDriveRoot() ? ERROR_PATH_NOT_FOUND
                                                               : ERROR_FILENAME_EXCED_RANGE;
}

bool MapDrivePath(const char* windowsPath, char* nativePath, size_t capacity) {
  size_t used = 0;
  if (HasDriveLetter(windowsPath)) {
    char root[4096];
    if (!DriveRoot(root, sizeof root)) return false;
    int written = snprintf(nativePath, capacity, "%s/drive_%c", root,
                           tolower(static_cast<unsigned char>(windowsPath[0])));
    if (written < 0 || static_cast<size_t>(written) >= capacity) return false;
    used = static_cast<size_t>(written);
    windowsPath += 2;
    // "X:rest" is relative to the drive's current folder on Windows; here the
    // drive's root stands in for it.
    if (*windowsPath != '\\' && *windowsPath != '/' && *windowsPath != '\0') {
      if (used + 1 >= capacity) return false;
      nativePath[used++] = '/';
    }
  }
  for (; *windowsPath; ++windowsPath) {
    if (used + 1 >= capacity) return false;
    nativePath[used++] = *windowsPath == '\\' ? '/' : *windowsPath;
  }
  if (used >= capacity) return false;
  nativePath[used] = '\0';
  return true;
}
