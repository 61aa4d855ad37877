// Where a Windows path lies on this file system. Windows has drives of its
// own; elsewhere they are folders, laid out as in a Wine prefix, so that the
// Linux build and Kivmod.exe under Wine see the same C:.
#pragma once

#include <cstddef>

// "X:\rest" becomes "$KIVMOD_DRIVE_ROOT/drive_x/rest" (default root:
// "$HOME/.wine", Wine's own prefix), and every backslash becomes a slash.
// False when it does not fit.
bool MapDrivePath(const char* windowsPath, char* nativePath, size_t capacity);
