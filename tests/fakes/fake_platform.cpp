#include "fake_platform.h"

#include <cstdio>
#include <cstring>

#include <cwchar>
#include <string>

#include "command_line.h"
#include "library_identity.h"
#include "library_search.h"
#include "library_watch.h"
#include "loaded_modules.h"
#include "long_paths.h"
#include "standard_output.h"
#include "utf8_text.h"
#include "watch_timer.h"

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

void* AddLibraryFolderToSearch(const char*) { return nullptr; }

void RemoveLibraryFolderFromSearch(void*) {}

void WatchLoadedLibrary(HMODULE) {}

// A scripted library carries no version resource, as Linux libraries do not.
void ReadLibraryIdentity(HMODULE, LibraryIdentity* identity) {
  *identity = {};
  identity->read = LibraryVersionRead::NotKept;
  identity->bits = sizeof(void*) * 8;
}

void NoteLoadedModules(HMODULE) {}

bool FindModuleHolding(const void*, ModuleSpot*) { return false; }

void ExplainLoadFailure(const char* file, char* sentence, size_t capacity) {
  snprintf(sentence, capacity, "%s: not found", file);
}

HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  return fakePlatform.findFirstFile ? fakePlatform.findFirstFile(pattern, entry)
                                    : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* entry) {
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

// A byte for each wide character, as the fake code page has it.
DWORD GetFileAttributesW(const WCHAR* path) {
  std::string bytes;
  for (const WCHAR* c = path; *c != 0; ++c) bytes += static_cast<char>(*c);
  return GetFileAttributesA(bytes.c_str());
}

// Every folder lies in the fake's current folder.
DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart) {
  int written = snprintf(buffer, size, "C:\\fake\\%s", path);
  if (written < 0) return 0;
  if (static_cast<DWORD>(written) >= size) return static_cast<DWORD>(written) + 1;
  if (filePart) *filePart = buffer + strlen("C:\\fake\\");
  return static_cast<DWORD>(written);
}

static int fakeStandardOutput;
static int fakeStandardError;

HANDLE GetStdHandle(DWORD standardHandle) {
  if (standardHandle == STD_ERROR_HANDLE) return &fakeStandardError;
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

// The console's text goes to the standard stream of its handle, a byte for
// each wide character, "?" for any beyond a byte.
BOOL WriteConsoleW(HANDLE console, const void* buffer, DWORD count, DWORD* written, void*) {
  FILE* stream = console == &fakeStandardOutput  ? stdout
                 : console == &fakeStandardError ? stderr
                                                 : nullptr;
  if (!stream) return FALSE;
  const auto* text = static_cast<const WCHAR*>(buffer);
  for (DWORD i = 0; i < count; ++i) fputc(text[i] >= 0 && text[i] <= 0xFF ? text[i] : '?', stream);
  if (written) *written = count;
  return TRUE;
}

// The fake code page gives each byte the character of the same value, as
// the Linux build's does, unless a test gives it lead bytes.
UINT GetACP(void) { return 28591; }

BOOL IsDBCSLeadByte(BYTE byte) {
  return fakePlatform.isLeadByte && fakePlatform.isLeadByte(byte) ? TRUE : FALSE;
}

int MultiByteToWideChar(UINT, DWORD, const char* multiByte, int multiByteLength, WCHAR* wide,
                        int wideLength) {
  size_t length =
      multiByteLength < 0 ? strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
  if (wideLength == 0) return static_cast<int>(length);
  if (length > static_cast<size_t>(wideLength)) return 0;
  for (size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(multiByte[i]);
  return static_cast<int>(length);
}

int WideCharToMultiByte(UINT, DWORD, const WCHAR* wide, int wideLength, char* multiByte,
                        int multiByteLength, const char*, BOOL* usedDefaultChar) {
  size_t length = wideLength < 0 ? wcslen(wide) + 1 : static_cast<size_t>(wideLength);
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (multiByteLength == 0) return static_cast<int>(length);
  if (length > static_cast<size_t>(multiByteLength)) return 0;
  for (size_t i = 0; i < length; ++i) {
    bool held = wide[i] >= 0 && wide[i] <= 0xFF;
    if (!held && usedDefaultChar) *usedDefaultChar = TRUE;
    multiByte[i] = held ? static_cast<char>(wide[i]) : '?';
  }
  return static_cast<int>(length);
}

DWORD GetShortPathNameW(const WCHAR* path, WCHAR* shortPath, DWORD capacity) {
  if (fakePlatform.getShortPathName)
    return fakePlatform.getShortPathName(path, shortPath, capacity);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

bool LongPathForm(const WCHAR* path, WCHAR* form, size_t capacity) {
  size_t length = wcslen(path);
  if (length >= capacity) return false;
  wmemcpy(form, path, length + 1);
  return true;
}

bool ExactPathForm(const WCHAR* path, size_t /*literalFrom*/, WCHAR* form, size_t capacity) {
  return LongPathForm(path, form, capacity);
}

bool ShortPathNamesForm(const WCHAR*, const WCHAR*) { return true; }
bool OpensTheSameFolder(const WCHAR*, const WCHAR*) { return true; }

// In-process output goes to the C library's stream, which a test may make
// a memory stream, and which no reader leaves.
bool WriteStandardOutputBytes(const char* bytes, size_t length) {
  return fwrite(bytes, 1, length, stdout) == length;
}
bool StandardOutputReaderGone(void) { return false; }
void KeepStandardOutput(void) {}

void PlainPathForm(WCHAR*) {}

void ReadCommandArguments(int argc, char** argv, CommandArguments* arguments) {
  *arguments = {argc, argv, fakePlatform.unheldArguments};
}

// DropQuoteLeftByTrailingBackslash is Windows' own (platform/win/trailing_quote.cpp).
bool ExplainNativePathArgument(const char*, char*, size_t) { return false; }

// Wide text holds characters, as on Windows; the code page gives each byte
// the character of the same value.
size_t WideToUtf8(const WCHAR* wide, size_t length, char* utf8, size_t capacity) {
  return Utf16AsUtf8(wide, length, utf8, capacity);
}

size_t CodePageToUtf8(const char* text, size_t length, char* utf8, size_t capacity) {
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    WCHAR one = static_cast<unsigned char>(text[i]);
    size_t written = Utf16AsUtf8(&one, 1, utf8 + used, capacity - used);
    if (written == 0) break;
    used += written;
  }
  return used;
}

void WriteUtf8Output(const char* utf8, size_t length) { WriteOutput(utf8, length); }

// In-process, nothing is fenced: a fault would end the test itself.
void GetSystemInfo(SYSTEM_INFO* info) { info->dwPageSize = 4096; }

BOOL VirtualProtect(void*, size_t, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Nor does any timer run: no call here lasts long enough to be noticed.
bool StartWatchTimer(WatchTimerExpiry, uint32_t) { return false; }
void StopWatchTimer(void) {}
uint32_t WatchClockMilliseconds(void) { return 0; }
void WriteWatchLine(const char*, size_t) {}
