// The slice of the Windows API that Kivmod calls, declared for POSIX systems.
// Types, constants and semantics follow Windows; only what the tool and its
// simulator use is here.
#pragma once

#include <strings.h>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint32_t DWORD;
typedef unsigned int UINT;
// Wide text holds one character a unit: here each is one byte of a name.
typedef wchar_t WCHAR;
typedef void* HMODULE;
typedef void* HANDLE;
typedef void (*FARPROC)(void);
typedef unsigned char BOOLEAN;
typedef uint32_t ULONG;

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// The Windows error codes the services below leave for GetLastError. An
// errno with no code of its own here is passed on as 0x20000000 plus the
// errno, in the range Windows leaves to applications.
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_DIRECTORY 267u

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];  // always empty: no file system here keeps short names
};

// Dynamic loading. A plain name is looked for as FindLibraryByPlainName
// does; any other name is a Windows path. The flags are accepted for their
// Windows meaning: a shared object's own dependencies are found as its
// RUNPATH says, whatever they are.
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x8u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x100u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x800u
HMODULE LoadLibraryA(const char* name);
HMODULE LoadLibraryExA(const char* name, HANDLE file, DWORD flags);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The file a loaded library came from, or the executable's for a null module.
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);

// Directory search: ".", ".." first, then the folder's entries in the order
// the file system gives them, each byte of a name one wide character. A
// search that cannot start or go on leaves the reason for GetLastError, as
// on Windows.
HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* entry);
BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* entry);
BOOL FindClose(HANDLE handle);

// Names are bytes here, and the "ANSI code page" is ISO 8859-1 (28591),
// which gives each byte the character of the same value: every name and
// argument converts both ways exactly, and no byte leads a double-byte
// character. The flags are accepted for their Windows meaning.
#define CP_ACP 0u
#define WC_NO_BEST_FIT_CHARS 0x400u
UINT GetACP(void);
BOOL IsDBCSLeadByte(BYTE testChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteLength,
                        WCHAR* wide, int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength,
                        char* multiByte, int multiByteLength, const char* defaultChar,
                        BOOL* usedDefaultChar);

// No file system here keeps 8.3 short names: 0, with ERROR_NOT_SUPPORTED.
DWORD GetShortPathNameW(const WCHAR* longPath, WCHAR* shortPath, DWORD capacity);

// The attributes of a file or folder (FILE_ATTRIBUTE_DIRECTORY for a
// folder), or INVALID_FILE_ATTRIBUTES with the reason left for GetLastError.
DWORD GetFileAttributesA(const char* path);
DWORD GetFileAttributesW(const WCHAR* path);

// The absolute path a path names, resolved against the current folder:
// here the file system's own path (drive letters mapped as everywhere). The
// length written without the terminator, or, when `size` is too small, the
// size it needs; 0 on failure, with the reason left for GetLastError.
DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart);

// The reason the last failed service gave, and the system's sentence for it.
// FormatMessageA knows only FORMAT_MESSAGE_FROM_SYSTEM; it returns the
// sentence's length, or 0 when it has none for the code.
DWORD GetLastError(void);
void SetLastError(DWORD error);
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x1000u
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     char* buffer, DWORD size, va_list* arguments);

// Whether a standard handle is a terminal: GetConsoleMode succeeds for one,
// as it does for a Windows console.
#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))
HANDLE GetStdHandle(DWORD standardHandle);
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
// Writes wide text to a terminal as the bytes it stands for: standard
// output's after what waits for it (standard_output.h), so that it lands in
// order; standard error's through its stream.
BOOL WriteConsoleW(HANDLE console, const void* buffer, DWORD count, DWORD* written, void* reserved);

// Untranslated standard output, as the Windows C runtime's _O_BINARY makes
// it (Kivmod adds the text's line ends itself: standard_output.h). Here
// setting it makes a write to a closed pipe fail instead of raising
// SIGPIPE, as Windows does.
#define _O_BINARY 0x8000
#define _fileno fileno
int _setmode(int fd, int mode);

// The C runtime's comparison of two strings regardless of case (ASCII
// letters alone: Kivmod never changes the C locale).
#define _stricmp strcasecmp

// Page protection, for the guard pages after the buffers Kivmod lends the
// library: PAGE_NOACCESS makes any touch of a page fault, PAGE_READWRITE
// undoes it. The page size is the system's.
#define PAGE_NOACCESS 0x01u
#define PAGE_READWRITE 0x04u
BOOL VirtualProtect(void* address, size_t size, DWORD newProtection, DWORD* oldProtection);
struct SYSTEM_INFO {
  DWORD dwPageSize;
};
void GetSystemInfo(SYSTEM_INFO* info);

// Ends the process. Exit codes hold 8 bits here, so a status above 255 leaves
// as 255 rather than wrapping round to something that may read as success.
[[noreturn]] void ExitProcess(UINT exitCode);

// Sets GetLastError's code for a failure that left `error` in errno.
void SetLastErrorFromErrno(int error);
