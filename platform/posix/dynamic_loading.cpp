/*
 * Provides LoadLibraryA, GetProcAddress and FreeLibrary on top of dlopen, dlsym and dlclose, with
 * the dlopen handle serving as the module. A plain name is tried beside the running executable
 * first and then through dlopen's own search. Any name holding a slash of either kind is taken as
 * a Windows path and mapped by MapDrivePath.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "windows_shim.h"

static bool IsPlainName(const char* name) {
  return strchr(name, '\\') == nullptr && strchr(name, '/') == nullptr;
}

// Windows looks in the executable's own folder before anywhere else.
static bool PathBesideExecutable(const char* name, char* path, size_t capacity) {
  // readlink writes no terminator, and a result that fills the whole buffer may be cut short, so
  // it is rejected to leave room for the terminator written next.
  ssize_t length = readlink("/proc/self/exe", path, capacity);
  if (length <= 0 || static_cast<size_t>(length) >= capacity) return false;
  path[length] = '\0';
  char* lastSlash = strrchr(path, '/');
  if (!lastSlash) return false;
  size_t folderLength = static_cast<size_t>(lastSlash - path) + 1;
  size_t nameLength = strlen(name);
  if (folderLength + nameLength >= capacity) return false;
  // Writes the name and its terminator over what follows the last slash: "/opt/k/kivmod" with
  // "a.so" becomes "/opt/k/a.so".
  memcpy(lastSlash + 1, name, nameLength + 1);
  return true;
}

HMODULE LoadLibraryA(const char* name) {
  if (!name || !name[0]) return nullptr;
  char path[PATH_MAX];
  if (IsPlainName(name)) {
    if (PathBesideExecutable(name, path, sizeof path)) {
      if (void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL)) return module;
    }
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
  }
  if (!MapDrivePath(name, path, sizeof path)) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0 ? TRUE : FALSE; }
