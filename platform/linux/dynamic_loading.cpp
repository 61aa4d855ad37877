#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "drive_paths.h"
#include "dynamic_loading.h"
#include "library_ends.h"
#include "library_search.h"
#include "windows_shim.h"

// The loader's words for the last failed load, kept until they are asked
// for, as Windows keeps its last error.
static char lastLoadError[1024];

static bool IsPlainName(const char* name) {
  return strchr(name, '\\') == nullptr && strchr(name, '/') == nullptr;
}

static void NoteLoadError(void) {
  const char* error = dlerror();
  snprintf(lastLoadError, sizeof lastLoadError, "%s", error ? error : "unknown error");
}

const char* LastLoadError(void) { return lastLoadError; }

// Windows looks in the executable's own folder before anywhere else.
bool PathBesideExecutable(const char* name, char* path, size_t capacity) {
  ssize_t length = readlink("/proc/self/exe", path, capacity);
  if (length <= 0 || static_cast<size_t>(length) >= capacity) return false;
  path[length] = '\0';
  char* lastSlash = strrchr(path, '/');
  if (!lastSlash) return false;
  size_t folderLength = static_cast<size_t>(lastSlash - path) + 1;
  size_t nameLength = strlen(name);
  if (folderLength + nameLength >= capacity) return false;
  memcpy(lastSlash + 1, name, nameLength + 1);
  return true;
}

HMODULE LoadLibraryExA(const char* name, HANDLE /*file*/, DWORD /*flags*/) {
  lastLoadError[0] = '\0';
  if (!name || !name[0]) return nullptr;
  char path[PATH_MAX];
  bool found = IsPlainName(name) ? FindLibraryByPlainName(name, path, sizeof path)
                                 : MapDrivePath(name, path, sizeof path);
  if (!found) {
    snprintf(lastLoadError, sizeof lastLoadError, "%s: not found", name);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    NoteLoadError();
    SetLastError(ERROR_MOD_NOT_FOUND);
  }
  return module;
}

HMODULE LoadLibraryA(const char* name) { return LoadLibraryExA(name, nullptr, 0); }

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, name));
}

// The handlers the library set for the fatal signals go with its code.
BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) return FALSE;
  ForgetLibrarysSignalHandlers();
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) {
  if (!fileName || size == 0) return 0;
  char found[PATH_MAX];
  const char* path = nullptr;
  if (!module) {
    ssize_t length = readlink("/proc/self/exe", found, sizeof found - 1);
    if (length <= 0) return 0;
    found[length] = '\0';
    path = found;
  } else {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return 0;
    path = map->l_name;
  }
  // As on Windows: cut to the buffer and terminated; the size when it was cut.
  size_t copied = strlen(path);
  if (copied >= size) copied = size - 1;
  memcpy(fileName, path, copied);
  fileName[copied] = '\0';
  return strlen(path) >= size ? size : static_cast<DWORD>(copied);
}
