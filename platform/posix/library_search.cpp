#include "library_search.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dynamic_loading.h"
#include "library_header.h"
#include "windows_shim.h"

// The Linux loader never looks in the current folder for a plain name
// (unless LD_LIBRARY_PATH says so), so there is nothing to take out.
void RemoveCurrentFolderFromLibrarySearch(void) {}

// The first file of that name the loader would have tried: beside the
// executable, then in the folders LD_LIBRARY_PATH names.
static bool FindPlainName(const char* name, char* path, size_t capacity) {
  if (PathBesideExecutable(name, path, capacity) && access(path, F_OK) == 0) return true;
  const char* folders = getenv("LD_LIBRARY_PATH");
  while (folders && *folders) {
    size_t length = strcspn(folders, ":");
    int written = snprintf(path, capacity, "%.*s/%s", static_cast<int>(length), folders, name);
    if (length > 0 && written > 0 && static_cast<size_t>(written) < capacity &&
        access(path, F_OK) == 0) {
      return true;
    }
    folders += length + (folders[length] == ':');
  }
  return false;
}

static void ExecutableFolder(char* folder, size_t capacity) {
  if (!PathBesideExecutable("", folder, capacity)) {
    snprintf(folder, capacity, "?");
    return;
  }
  size_t length = strlen(folder);
  if (length > 1) folder[length - 1] = '\0';  // the slash before the empty name
}

void ExplainLoadFailure(const char* location, char* sentence, size_t capacity) {
  char file[PATH_MAX];
  if (strchr(location, '\\') == nullptr && strchr(location, '/') == nullptr) {
    if (!FindPlainName(location, file, sizeof file)) {
      char folder[PATH_MAX];
      ExecutableFolder(folder, sizeof folder);
      snprintf(sentence, capacity,
               "%s: not found beside Kivmod (%s) nor through the system loader's search "
               "(LD_LIBRARY_PATH and the system's library folders)",
               location, folder);
      return;
    }
  } else if (!MapDrivePath(location, file, sizeof file)) {
    snprintf(sentence, capacity, "%s: not found (too long a path to look for)", location);
    return;
  } else if (access(file, F_OK) != 0) {
    snprintf(sentence, capacity, "%s: not found (looked for as %s)", location, file);
    return;
  }
  if (ExplainForeignLibrary(file, file, sentence, capacity)) return;
  snprintf(sentence, capacity, "%s: cannot load it: %s", file, LastLoadError());
}
