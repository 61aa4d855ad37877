// The slice of the Windows API that Kivmod calls, declared for POSIX systems.
// Types, constants and semantics follow Windows; only what the tool and its
// simulator use is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef int BOOL;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef void* HMODULE;
typedef void* HANDLE;
typedef void (*FARPROC)(void);

#define WINAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  char cFileName[MAX_PATH];
};

// Dynamic loading. A plain name is looked for as FindLibraryByPlainName
// does; any other name is a Windows path. The flags are accepted for their
// Windows meaning: a shared object's own dependencies are found as its
// RUNPATH says, whatever they are.
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x8u
HMODULE LoadLibraryA(const char* name);
HMODULE LoadLibraryExA(const char* name, HANDLE file, DWORD flags);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The file a loaded library came from, or the executable's for a null module.
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);

// Directory search: ".", ".." first, then the folder's entries in the order
// the file system gives them.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* entry);
BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* entry);
BOOL FindClose(HANDLE handle);

// Text-mode standard output: switching stdout to _O_TEXT makes every LF go
// out as CR LF, as the Windows C runtime does, and a write to a closed pipe
// fail instead of raising SIGPIPE, as Windows does.
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000
#define _fileno fileno
int _setmode(int fd, int mode);

// Ends the process. Exit codes hold 8 bits here, so a status above 255 leaves
// as 255 rather than wrapping round to something that may read as success.
[[noreturn]] void ExitProcess(UINT exitCode);

// Maps a Windows path onto this file system: "X:\rest" becomes
// "$KIVMOD_DRIVE_ROOT/drive_x/rest" (default root: "$HOME/.wine", the Wine
// prefix), and every backslash becomes a slash. False when it does not fit.
bool MapDrivePath(const char* windowsPath, char* nativePath, size_t capacity);
