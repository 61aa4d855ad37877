// The platform layer for tests that run Kivmod's own code in-process (the
// unit tests and the fuzz targets): each Windows-named service Kivmod calls
// forwards to what the test installs in fakePlatform, and without one answers
// as a system with no library, no folders and no console would. The command
// line is read as Windows reads it.
#pragma once

#include "platform.h"

struct FakePlatform {
  // Without a library, GetLastError says ERROR_MOD_NOT_FOUND unless this says otherwise.
  HMODULE (*loadLibrary)(const char* name, DWORD flags);
  FARPROC (*getProcAddress)(HMODULE module, const char* name);
  void (*freeLibrary)(HMODULE module);
  HANDLE (*findFirstFile)(const char* pattern, WIN32_FIND_DATAA* entry);
  BOOL (*findNextFile)(HANDLE search, WIN32_FIND_DATAA* entry);
  void (*findClose)(HANDLE search);
  // The attributes of a path, or INVALID_FILE_ATTRIBUTES after SetLastError.
  DWORD (*getFileAttributes)(const char* path);
  // Whether standard output is a console.
  bool (*outputIsConsole)(void);
};
extern FakePlatform fakePlatform;

// What the fake GetModuleFileNameA names every library.
constexpr const char* FAKE_LIBRARY_FILE = "fake\\QCWWAN.dll";

// An entry point for GetProcAddress to hand out, whatever its type.
template <typename Entry>
FARPROC AsProc(Entry entry) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(entry));
}
