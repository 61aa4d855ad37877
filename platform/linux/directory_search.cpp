#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "drive_paths.h"
#include "windows_shim.h"

// A handful of searches may be open at once; the tool itself needs one.
struct DirectorySearch {
  DIR* folder;
  int dotEntriesReported;  // Windows gives "." and ".." before everything else
  char namePattern[MAX_PATH];
};

// Static: a search handle stands for one of these, as Windows' handles stand
// for the system's own records, and outlives the call that opened it.
static DirectorySearch searches[4];

static DirectorySearch* SearchFromHandle(const void* handle) {
  for (DirectorySearch& search : searches) {
    if (&search == handle && search.folder) return &search;
  }
  return nullptr;
}

static DirectorySearch* UnusedSearch() {
  for (DirectorySearch& search : searches) {
    if (!search.folder) return &search;
  }
  return nullptr;
}

static bool MatchesPattern(const DirectorySearch& search, const char* name) {
  if (strcmp(search.namePattern, "*") == 0) return true;
  return fnmatch(search.namePattern, name, FNM_NOESCAPE) == 0;
}

// Copies a name already known to fit.
static void CopyName(char* destination, const char* name, size_t length) {
  memcpy(destination, name, length);
  destination[length] = '\0';
}

// A name's bytes, each as the wide character of the same value.
static void CopyWideName(WCHAR* destination, const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) destination[i] = static_cast<unsigned char>(name[i]);
  destination[length] = 0;
}

// Splits "folder\pattern" into the native folder and the name pattern.
static bool SplitPattern(const char* pattern, char* folder, size_t folderCapacity,
                         char* namePattern, size_t namePatternCapacity) {
  const char* separator = nullptr;
  for (const char* c = pattern; *c; ++c) {
    if (*c == '\\' || *c == '/') separator = c;
  }
  const char* name = separator ? separator + 1 : pattern;
  size_t nameLength = strlen(name);
  if (nameLength >= namePatternCapacity) return false;
  CopyName(namePattern, name, nameLength);
  if (!separator) {
    if (folderCapacity < 2) return false;
    CopyName(folder, ".", 1);
    return true;
  }
  char windowsFolder[PATH_MAX];
  size_t folderLength = static_cast<size_t>(separator - pattern) + 1;  // keep "X:\" whole
  if (folderLength >= sizeof windowsFolder) return false;
  memcpy(windowsFolder, pattern, folderLength);
  windowsFolder[folderLength] = '\0';
  return MapDrivePath(windowsFolder, folder, folderCapacity);
}

static bool IsDirectory(DIR* folder, const dirent* found) {
  if (found->d_type == DT_DIR) return true;
  if (found->d_type != DT_LNK && found->d_type != DT_UNKNOWN) return false;
  // A symbolic link is what its target is, as Windows would see it; fstatat follows it.
  struct stat status;
  return fstatat(dirfd(folder), found->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

static DWORD AttributesOf(DIR* folder, const dirent* found) {
  const char* name = found->d_name;
  bool isDirectory = IsDirectory(folder, found);
  DWORD attributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;  // Wine's convention
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

static bool ReportEntry(DirectorySearch* search, WIN32_FIND_DATAW* entry) {
  static const char* const DOT_ENTRIES[] = {".", ".."};
  entry->cAlternateFileName[0] = 0;
  while (search->dotEntriesReported < 2) {
    const char* name = DOT_ENTRIES[search->dotEntriesReported++];
    if (!MatchesPattern(*search, name)) continue;
    CopyWideName(entry->cFileName, name, strlen(name));
    entry->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    return true;
  }
  while (const dirent* found = readdir(search->folder)) {
    const char* name = found->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    size_t length = strlen(name);
    if (length >= MAX_PATH) continue;  // cannot be named in a search record
    if (!MatchesPattern(*search, name)) continue;
    CopyWideName(entry->cFileName, name, length);
    entry->dwFileAttributes = AttributesOf(search->folder, found);
    return true;
  }
  return false;
}

// A wide pattern's characters back to the bytes they stand for; false when
// one stands for none or the pattern does not fit.
static bool PatternBytes(const WCHAR* pattern, char* bytes, size_t capacity) {
  size_t length = 0;
  for (; pattern[length] != 0; ++length) {
    if (length + 1 >= capacity || pattern[length] < 0 || pattern[length] > 0xFF) return false;
    bytes[length] = static_cast<char>(pattern[length]);
  }
  bytes[length] = '\0';
  return true;
}

HANDLE FindFirstFileW(const WCHAR* widePattern, WIN32_FIND_DATAW* entry) {
  DirectorySearch* search = UnusedSearch();
  if (!widePattern || !entry || !search) {
    SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  char pattern[PATH_MAX];
  char folder[PATH_MAX];
  if (!PatternBytes(widePattern, pattern, sizeof pattern)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  if (!SplitPattern(pattern, folder, sizeof folder, search->namePattern,
                    sizeof search->namePattern)) {
    SetLastError(DrivePathFailure(pattern));
    return INVALID_HANDLE_VALUE;
  }
  search->folder = opendir(folder);
  if (!search->folder) {
    // A folder that is not there is a path Windows does not find.
    SetLastErrorFromErrno(errno);
    if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  search->dotEntriesReported = 0;
  if (!ReportEntry(search, entry)) {
    FindClose(search);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return search;
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* entry) {
  DirectorySearch* search = SearchFromHandle(handle);
  if (search && entry && ReportEntry(search, entry)) return TRUE;
  SetLastError(search && entry ? ERROR_NO_MORE_FILES : ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL FindClose(HANDLE handle) {
  DirectorySearch* search = SearchFromHandle(handle);
  if (!search) return FALSE;
  closedir(search->folder);
  search->folder = nullptr;
  return TRUE;
}
