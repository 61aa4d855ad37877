#include "library_search.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library_watch.h"
#include "pe_elf_headers.h"
#include "search_path.h"
#include "system_message.h"

// Long enough for any path Windows gives an ANSI program.
static const DWORD PATH_CAPACITY = 32768;

static bool ExecutableFolder(char* folder, DWORD capacity) {
  DWORD length = GetModuleFileNameA(nullptr, folder, capacity);
  if (length == 0 || length >= capacity) return false;
  char* lastSeparator = strrchr(folder, '\\');
  if (!lastSeparator) return false;
  *lastSeparator = '\0';
  return true;
}

// Every later load, the library's own ones included, searches the system
// folders alone, and the folders added with AddDllDirectory
// (SetDefaultDllDirectories): Kivmod adds the library's own while it is
// loaded (AddLibraryFolderToSearch), and loads the library with its own
// folder added (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR). No folder a library names
// with SetDllDirectoryA, nor the current folder, nor PATH, is searched then.
// Windows 7 has that only with KB2533623, so it is looked up. Without it a
// library loaded with LOAD_WITH_ALTERED_SEARCH_PATH has its imports looked
// for in its own folder, the system folders, the current folder and PATH;
// naming a folder with SetDllDirectoryA puts that folder where the current
// one was. (SetDllDirectoryA("") would say the same on Windows, but Wine
// ignores it.)
void RemoveCurrentFolderFromLibrarySearch(void) {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD directoryFlags);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefaultDllDirectories =
      kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)(void)>(
                   GetProcAddress(kernel, "SetDefaultDllDirectories")))
             : nullptr;
  if (setDefaultDllDirectories &&
      setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS)) {
    return;
  }
  static char folder[PATH_CAPACITY];  // too large for the stack
  if (ExecutableFolder(folder, PATH_CAPACITY)) SetDllDirectoryA(folder);
}

static void (*KernelFunction(const char* name))(void) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel ? reinterpret_cast<void (*)(void)>(GetProcAddress(kernel, name)) : nullptr;
}

void* AddLibraryFolderToSearch(const char* file) {
  typedef void*(WINAPI * AddDllDirectoryFunction)(const wchar_t* folder);
  auto addDllDirectory =
      reinterpret_cast<AddDllDirectoryFunction>(KernelFunction("AddDllDirectory"));
  const char* lastSeparator = strrchr(file, '\\');
  if (!addDllDirectory || !lastSeparator) return nullptr;
  static wchar_t folder[PATH_CAPACITY];  // too large for the stack
  int length = MultiByteToWideChar(CP_ACP, 0, file, static_cast<int>(lastSeparator - file), folder,
                                   PATH_CAPACITY - 1);
  if (length <= 0) return nullptr;
  folder[length] = L'\0';
  return addDllDirectory(folder);
}

void RemoveLibraryFolderFromSearch(void* added) {
  typedef BOOL(WINAPI * RemoveDllDirectoryFunction)(void* cookie);
  auto removeDllDirectory =
      reinterpret_cast<RemoveDllDirectoryFunction>(KernelFunction("RemoveDllDirectory"));
  if (added && removeDllDirectory) removeDllDirectory(added);
}

static bool IsFile(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

static bool InFolder(const char* folder, size_t folderLength, const char* name, char* path,
                     size_t capacity) {
  int written = snprintf(path, capacity, "%.*s\\%s", static_cast<int>(folderLength), folder, name);
  return folderLength > 0 && written > 0 && static_cast<size_t>(written) < capacity && IsFile(path);
}

// "C:\bin" and "\\server\share" name one folder wherever Kivmod runs; "",
// "bin", "C:bin" and "\bin" depend on the current folder or drive.
static bool IsAbsoluteFolder(const char* folder, size_t length) {
  bool drive = length >= 3 && isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':' &&
               (folder[2] == '\\' || folder[2] == '/');
  bool share = length >= 3 && (folder[0] == '\\' || folder[0] == '/') &&
               (folder[1] == '\\' || folder[1] == '/');
  return drive || share;
}

static const SearchPathVariable PATH_VARIABLE = {"PATH", ";", '\\', IsAbsoluteFolder, IsFile};

// Beside the executable, in the system folders, then in PATH's absolute
// folders: `besideFolder`, when given, is searched first of all.
static bool FindAsLoaderWould(const char* name, const char* besideFolder, char* path,
                              size_t capacity) {
  static char folder[PATH_CAPACITY];  // too large for the stack
  if (besideFolder && InFolder(besideFolder, strlen(besideFolder), name, path, capacity)) {
    return true;
  }
  if (ExecutableFolder(folder, PATH_CAPACITY) &&
      InFolder(folder, strlen(folder), name, path, capacity)) {
    return true;
  }
  UINT length = GetSystemDirectoryA(folder, PATH_CAPACITY);
  if (length < PATH_CAPACITY && InFolder(folder, length, name, path, capacity)) return true;
  length = GetWindowsDirectoryA(folder, PATH_CAPACITY);
  if (length < PATH_CAPACITY && InFolder(folder, length, name, path, capacity)) return true;
  return FindInSearchPath(PATH_VARIABLE, name, path, capacity);
}

bool FindLibraryByPlainName(const char* name, char* path, size_t capacity) {
  return FindAsLoaderWould(name, nullptr, path, capacity);
}

bool DescribeSkippedSearchFolders(char* sentence, size_t capacity) {
  return DescribeSkippedElements(PATH_VARIABLE, sentence, capacity);
}

// API sets ("api-ms-win-...") name no file: the loader resolves them itself.
static bool IsApiSet(const char* name) {
  return _strnicmp(name, "api-ms-", 7) == 0 || _strnicmp(name, "ext-ms-", 7) == 0;
}

struct MissingImports {
  const char* library;  // as the sentence names it
  char folder[PATH_CAPACITY];
  char* sentence;
  size_t capacity;
  size_t used;
  bool any;
};

// Where the loader looked for the library's imports: beside the library,
// then in the system folder (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
// LOAD_LIBRARY_SEARCH_SYSTEM32).
static bool FoundWhereLoaderLooked(const char* imported, const char* libraryFolder,
                                   char* systemFolder, char* path) {
  if (InFolder(libraryFolder, strlen(libraryFolder), imported, path, PATH_CAPACITY)) return true;
  UINT length = GetSystemDirectoryA(systemFolder, PATH_CAPACITY);
  if (length == 0 || length >= PATH_CAPACITY) {
    snprintf(systemFolder, PATH_CAPACITY, "?");
    return false;
  }
  return InFolder(systemFolder, length, imported, path, PATH_CAPACITY);
}

static bool NoteIfMissing(const char* imported, void* context) {
  auto* missing = static_cast<MissingImports*>(context);
  // Too large for the stack.
  static char found[PATH_CAPACITY];
  static char systemFolder[PATH_CAPACITY];
  if (IsApiSet(imported) || GetModuleHandleA(imported) ||
      FoundWhereLoaderLooked(imported, missing->folder, systemFolder, found)) {
    return true;
  }
  if (missing->used < missing->capacity) {
    int written = snprintf(
        missing->sentence + missing->used, missing->capacity - missing->used,
        "%s%s needs %s, found neither beside it (%s) nor in the system folder (%s)",
        missing->any ? "\n" : "", missing->library, imported, missing->folder, systemFolder);
    if (written > 0) missing->used += static_cast<size_t>(written);
  }
  // A copy elsewhere (beside Kivmod.exe, on PATH) is no library's companion
  // to the loader: a person who sees it there is told why it was not taken.
  if (missing->used < missing->capacity &&
      FindAsLoaderWould(imported, nullptr, found, PATH_CAPACITY)) {
    int written = snprintf(missing->sentence + missing->used, missing->capacity - missing->used,
                           "; %s is not looked at, since a library's DLLs are loaded only from "
                           "beside it and the system folder",
                           found);
    if (written > 0) missing->used += static_cast<size_t>(written);
  }
  missing->any = true;
  return true;
}

// A library that is there but cannot be loaded because a DLL it imports is
// missing: the loader says only "module not found", as if the library itself
// were missing. Its import table says which.
static bool ExplainMissingImports(const char* file, char* sentence, size_t capacity) {
  static MissingImports missing;  // too large for the stack
  missing.library = file;
  snprintf(missing.folder, sizeof missing.folder, "%s", file);
  char* lastSeparator = strrchr(missing.folder, '\\');
  if (lastSeparator) *lastSeparator = '\0';
  missing.sentence = sentence;
  missing.capacity = capacity;
  missing.used = 0;
  missing.any = false;
  ForEachImportedLibrary(file, NoteIfMissing, &missing);
  return missing.any;
}

void ExplainLoadFailure(const char* file, char* sentence, size_t capacity) {
  DWORD error = GetLastError();
  if (strchr(file, '\\') == nullptr) {
    static char folder[PATH_CAPACITY];  // too large for the stack
    if (!ExecutableFolder(folder, PATH_CAPACITY)) snprintf(folder, PATH_CAPACITY, "?");
    snprintf(sentence, capacity,
             "%s: not found beside Kivmod.exe (%s), in the system folders or on PATH", file,
             folder);
    return;
  }
  if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
    snprintf(sentence, capacity, "%s: not found", file);
    return;
  }
  if (ExplainForeignLibrary(file, file, sentence, capacity)) return;
  // An exception that escaped the library's initialisation, caught by the
  // loader: it gives the exception code as the error (Wine), or says only
  // that the initialisation failed.
  uint32_t raised = ExceptionRaisedInLastLoadOrUnload();
  if (raised != 0 && (error == raised || error == ERROR_DLL_INIT_FAILED)) {
    char words[32];
    snprintf(sentence, capacity,
             "%s: cannot load it: its initialisation ended in an exception (%s)", file,
             ExceptionCodeWords(raised, words, sizeof words));
    return;
  }
  if (error == ERROR_MOD_NOT_FOUND && ExplainMissingImports(file, sentence, capacity)) return;
  char message[1024];
  DescribeSystemError(error, file, message, sizeof message);
  snprintf(sentence, capacity, "%s: cannot load it: %s", file, message);
}
