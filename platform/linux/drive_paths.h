// Where a Windows path lies on this file system. Windows has drives of its
// own; elsewhere they are folders, laid out as in a Wine prefix, so that the
// Linux build and Kivmod.exe under Wine see the same C:.
#pragma once

#include <cstddef>

#include "windows_shim.h"

// "X:\rest" becomes "$KIVMOD_DRIVE_ROOT/drive_x/rest" (default root:
// "$HOME/.wine", Wine's own prefix), and every backslash becomes a slash.
// False when it does not fit, or when the root is not an absolute folder: a
// relative one would follow whatever folder the program runs in, and a
// library found under it could be anyone's.
bool MapDrivePath(const char* windowsPath, char* nativePath, size_t capacity);

// Why MapDrivePath found no place for a path, as Windows would say it: a
// drive letter under a relative drive root is a path not found at all,
// anything else too long a path.
DWORD DrivePathFailure(const char* windowsPath);
// One sentence saying that the drive root is not an absolute folder, and
// where it came from; false, with nothing written, when it is absolute.
bool DescribeRelativeDriveRoot(char* sentence, size_t capacity);
