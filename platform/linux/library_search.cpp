#include "library_search.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "code_page.h"
#include "drive_paths.h"
#include "dynamic_loading.h"
#include "pe_elf_headers.h"
#include "search_path.h"
#include "windows_shim.h"

// Here the current folder enters the search through an empty or relative
// element of LD_LIBRARY_PATH, which FindLibraryByPlainName skips, and
// through a relative drive root, under which no drive letter is looked
// for; the run is told that once, at its start.
void RemoveCurrentFolderFromLibrarySearch(void) {
  char sentence[1024];
  if (DescribeRelativeDriveRoot(sentence, sizeof sentence)) {
    // The sentence echoes the setting's folder.
    fprintf(stderr, "Kivmod: %.*s\n",
            static_cast<int>(MaskActingCharacters(sentence, strlen(sentence))), sentence);
  }
}

static bool IsLibraryFile(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

static bool IsAbsoluteFolder(const char* folder, size_t length) {
  return length > 0 && folder[0] == '/';
}

// The loader splits LD_LIBRARY_PATH at colons and at semicolons alike.
static const SearchPathVariable LIBRARY_PATH = {"LD_LIBRARY_PATH", ":;", '/', IsAbsoluteFolder,
                                                IsLibraryFile};

static bool InFolder(const char* folder, size_t folderLength, const char* name, char* path,
                     size_t capacity) {
  while (folderLength > 1 && folder[folderLength - 1] == '/') --folderLength;
  int written = snprintf(path, capacity, "%.*s/%s", static_cast<int>(folderLength), folder, name);
  return written > 0 && static_cast<size_t>(written) < capacity && IsLibraryFile(path);
}

// The folders the loader searches when nothing else names one: asked of the
// loader itself, since they differ between systems (multiarch and not).
// Its cache holds only libraries named lib*.so*, which QCWWAN.dll never is.
static bool InDefaultFolders(const char* name, char* path, size_t capacity) {
  void* self = dlopen(nullptr, RTLD_LAZY);
  if (!self) return false;
  Dl_serinfo size;
  alignas(Dl_serinfo) static char buffer[16384];
  bool found = false;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size <= sizeof buffer) {
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer);
    *info = size;
    // The folders follow the header as a flexible array.
    const auto* folders =
        reinterpret_cast<const Dl_serpath*>(buffer + offsetof(Dl_serinfo, dls_serpath));
    if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt && !found; ++i) {
        const Dl_serpath& folder = folders[i];
        found = (folder.dls_flags & LA_SER_DEFAULT) != 0 && folder.dls_name[0] == '/' &&
                InFolder(folder.dls_name, strlen(folder.dls_name), name, path, capacity);
      }
    }
  }
  dlclose(self);
  return found;
}

bool FindLibraryByPlainName(const char* name, char* path, size_t capacity) {
  if (PathBesideExecutable(name, path, capacity) && IsLibraryFile(path)) return true;
  return FindInSearchPath(LIBRARY_PATH, name, path, capacity) ||
         InDefaultFolders(name, path, capacity);
}

bool DescribeSkippedSearchFolders(char* sentence, size_t capacity) {
  return DescribeSkippedElements(LIBRARY_PATH, sentence, capacity);
}

static void ExecutableFolder(char* folder, size_t capacity) {
  if (!PathBesideExecutable("", folder, capacity)) {
    snprintf(folder, capacity, "?");
    return;
  }
  size_t length = strlen(folder);
  if (length > 1) folder[length - 1] = '\0';  // the slash before the empty name
}

void ExplainLoadFailure(const char* file, char* sentence, size_t capacity) {
  char nativeFile[PATH_MAX];
  if (strchr(file, '\\') == nullptr && strchr(file, '/') == nullptr) {
    char folder[PATH_MAX];
    ExecutableFolder(folder, sizeof folder);
    snprintf(sentence, capacity,
             "%s: not found beside Kivmod (%s) nor through the system loader's search "
             "(LD_LIBRARY_PATH and the system's library folders)",
             file, folder);
    return;
  }
  if (!MapDrivePath(file, nativeFile, sizeof nativeFile)) {
    snprintf(sentence, capacity,
             DrivePathFailure(file) == ERROR_PATH_NOT_FOUND
                 ? "%s: not looked for, as no drive letter is"
                 : "%s: not found (too long a path to look for)",
             file);
    return;
  }
  if (access(nativeFile, F_OK) != 0) {
    snprintf(sentence, capacity, "%s: not found (looked for as %s)", file, nativeFile);
    return;
  }
  if (ExplainForeignLibrary(nativeFile, nativeFile, sentence, capacity)) return;
  snprintf(sentence, capacity, "%s: cannot load it: %s", nativeFile, LastLoadError());
}

void* AddLibraryFolderToSearch(const char* /*file*/) { return nullptr; }

void RemoveLibraryFolderFromSearch(void* /*added*/) {}
