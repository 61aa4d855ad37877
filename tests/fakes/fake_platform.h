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
  HANDLE (*findFirstFile)(const WCHAR* pattern, WIN32_FIND_DATAW* entry);
  BOOL (*findNextFile)(HANDLE search, WIN32_FIND_DATAW* entry);
  void (*findClose)(HANDLE search);
  // The attributes of a path, or INVALID_FILE_ATTRIBUTES after SetLastError.
  DWORD (*getFileAttributes)(const char* path);
  // Whether standard output is a console.
  bool (*outputIsConsole)(void);
  // The short path of a folder, as GetShortPathNameW answers; without one,
  // there is none (ERROR_FILE_NOT_FOUND).
  DWORD (*getShortPathName)(const WCHAR* path, WCHAR* shortPath, DWORD capacity);
  // Whether a byte leads a double-byte character of the code page; without
  // one, none does.
  bool (*isLeadByte)(BYTE byte);
  // The UTF-16 form of each argument the code page does not hold exactly,
  // as ReadCommandArguments gives it (null: every argument is held).
  WCHAR** unheldArguments;
};
extern FakePlatform fakePlatform;

// What the fake GetModuleFileNameA names every library.
constexpr const char* FAKE_LIBRARY_FILE = "fake\\QCWWAN.dll";

// An entry point for GetProcAddress to hand out, whatever its type.
template <typename Entry>
FARPROC AsProc(Entry entry) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(entry));
}
