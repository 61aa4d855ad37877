#include "fake_platform.h"

#include <cstdio>

#include "library_search.h"

FakePlatform fakePlatform;

HMODULE LoadLibraryExA(const char* name, HANDLE, DWORD) {
  return fakePlatform.loadLibrary ? fakePlatform.loadLibrary(name) : nullptr;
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
