#include "library_search.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library_header.h"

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

// LoadLibraryA searches the current folder after the system folders and
// before PATH. Naming a folder with SetDllDirectoryA takes the current folder
// out; the executable's own folder is searched first anyway, and the rest of
// the search order stays. (SetDllDirectoryA("") would say the same on
// Windows, but Wine ignores it.)
void RemoveCurrentFolderFromLibrarySearch(void) {
  static char folder[PATH_CAPACITY];
  if (ExecutableFolder(folder, PATH_CAPACITY)) SetDllDirectoryA(folder);
}

static bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

static bool InFolder(const char* folder, size_t folderLength, const char* name, char* path,
                     size_t capacity) {
  int written = snprintf(path, capacity, "%.*s\\%s", static_cast<int>(folderLength), folder, name);
  return folderLength > 0 && written > 0 && static_cast<size_t>(written) < capacity && Exists(path);
}

// The first file of that name the loader would have tried: beside the
// executable, in the system folders, then in the folders PATH names.
static bool FindPlainName(const char* name, char* path, size_t capacity) {
  static char folder[PATH_CAPACITY];
  if (ExecutableFolder(folder, PATH_CAPACITY) &&
      InFolder(folder, strlen(folder), name, path, capacity)) {
    return true;
  }
  UINT length = GetSystemDirectoryA(folder, PATH_CAPACITY);
  if (length < PATH_CAPACITY && InFolder(folder, length, name, path, capacity)) return true;
  length = GetWindowsDirectoryA(folder, PATH_CAPACITY);
  if (length < PATH_CAPACITY && InFolder(folder, length, name, path, capacity)) return true;
  const char* folders = getenv("PATH");
  while (folders && *folders) {
    size_t folderLength = strcspn(folders, ";");
    if (InFolder(folders, folderLength, name, path, capacity)) return true;
    folders += folderLength + (folders[folderLength] == ';');
  }
  return false;
}

static void SystemMessage(DWORD error, char* message, DWORD capacity) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, message, capacity, nullptr);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' ||
                        message[length - 1] == ' ')) {
    --length;
  }
  message[length] = '\0';
}

void ExplainLoadFailure(const char* location, char* sentence, size_t capacity) {
  DWORD error = GetLastError();
  static char file[PATH_CAPACITY];
  if (strchr(location, '\\') == nullptr) {
    if (!FindPlainName(location, file, PATH_CAPACITY)) {
      static char folder[PATH_CAPACITY];
      if (!ExecutableFolder(folder, PATH_CAPACITY)) snprintf(folder, PATH_CAPACITY, "?");
      snprintf(sentence, capacity,
               "%s: not found beside Kivmod.exe (%s), in the system folders or on PATH", location,
               folder);
      return;
    }
  } else if (!Exists(location)) {
    snprintf(sentence, capacity, "%s: not found", location);
    return;
  } else {
    snprintf(file, PATH_CAPACITY, "%s", location);
  }
  if (ExplainForeignLibrary(file, file, sentence, capacity)) return;
  char message[512];
  SystemMessage(error, message, sizeof message);
  snprintf(sentence, capacity, "%s: cannot load it: error %lu: %s", file,
           static_cast<unsigned long>(error), message);
}
