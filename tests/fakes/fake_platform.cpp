#include "fake_platform.h"

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "library_search.h"

FakePlatform fakePlatform;

HMODULE LoadLibraryExA(const char* name, HANDLE, DWORD flags) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return fakePlatform.loadLibrary ? fakePlatform.loadLibrary(name, flags) : nullptr;
}

// Every plain name is found under itself, so that the scripted library
// decides by the name alone whether it loads.
bool FindLibraryByPlainName(const char* name, char* path, size_t capacity) {
  snprintf(path, capacity, "%s", name);
  return true;
}

bool DescribeSkippedSearchFolders(char*, size_t) { return false; }

FARPROC GetProcAddress(HMODULE module, const char* name) {
  return fakePlatform.getProcAddress ? fakePlatform.getProcAddress(module, name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (fakePlatform.freeLibrary) fakePlatform.freeLibrary(module);
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE, char* fileName, DWORD size) {
  return static_cast<DWORD>(snprintf(fileName, size, "%s", FAKE_LIBRARY_FILE));
}

void RemoveCurrentFolderFromLibrarySearch(void) {}

void ExplainLoadFailure(const char* file, char* sentence, size_t capacity) {
  snprintf(sentence, capacity, "%s: not found", file);
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* entry) {
  return fakePlatform.findFirstFile ? fakePlatform.findFirstFile(pattern, entry)
                                    : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* entry) {
  return fakePlatform.findNextFile ? fakePlatform.findNextFile(search, entry) : FALSE;
}

BOOL FindClose(HANDLE search) {
  if (fakePlatform.findClose) fakePlatform.findClose(search);
  return TRUE;
}

static DWORD lastError;

DWORD GetLastError(void) { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD FormatMessageA(DWORD, const void*, DWORD messageId, DWORD, char* buffer, DWORD size,
                     va_list*) {
  int written =
      snprintf(buffer, size, "fake system message %lu\r\n", static_cast<unsigned long>(messageId));
  return written > 0 && static_cast<DWORD>(written) < size ? static_cast<DWORD>(written) : 0;
}

DWORD GetFileAttributesA(const char* path) {
  if (fakePlatform.getFileAttributes) return fakePlatform.getFileAttributes(path);
  SetLastError(ERROR_PATH_NOT_FOUND);
  return INVALID_FILE_ATTRIBUTES;
}

static int fakeStandardOutput;

HANDLE GetStdHandle(DWORD standardHandle) {
  return standardHandle == STD_OUTPUT_HANDLE ? &fakeStandardOutput : INVALID_HANDLE_VALUE;
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  if (console != &fakeStandardOutput || !fakePlatform.outputIsConsole ||
      !fakePlatform.outputIsConsole()) {
    return FALSE;
  }
  *mode = 0;
  return TRUE;
}

bool DropQuoteLeftByTrailingBackslash(char* argument) {
  size_t length = strlen(argument);
  if (length == 0 || argument[length - 1] != '"') return false;
  argument[length - 1] = '\0';
  return true;
}

bool ExplainNativePathArgument(const char*, char*, size_t) { return false; }

// In-process, nothing is fenced: a fault would end the test itself.
void GetSystemInfo(SYSTEM_INFO* info) { info->dwPageSize = 4096; }

BOOL VirtualProtect(void*, size_t, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Nor does any timer run: no call here lasts long enough to be noticed.
BOOL CreateTimerQueueTimer(HANDLE*, HANDLE, WAITORTIMERCALLBACK, void*, DWORD, DWORD, ULONG) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL DeleteTimerQueueTimer(HANDLE, HANDLE, HANDLE) { return FALSE; }
