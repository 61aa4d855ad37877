#include "long_paths.h"

#include <cwchar>

#include "name_changes.h"

// The plain form of a folder path must leave room for a file name of 8.3
// characters: Windows refuses longer ones there (CreateDirectoryW's limit).
static const size_t LONGEST_PLAIN_PATH = MAX_PATH - 12;
// A path's longest form; each buffer of one is static, too large for the stack.
static const size_t LONGEST_WIDE_PATH = 32767;

static bool Copy(const WCHAR* prefix, const WCHAR* path, WCHAR* form, size_t capacity) {
  size_t prefixLength = wcslen(prefix);
  size_t length = wcslen(path);
  if (prefixLength + length >= capacity) return false;
  // The path's own terminator, copied next, ends the whole.
  wmemcpy(form, prefix, prefixLength);  // NOLINT(bugprone-not-null-terminated-result)
  wmemcpy(form + prefixLength, path, length + 1);
  return true;
}

static bool StartsWith(const WCHAR* text, const WCHAR* start) {
  return wcsncmp(text, start, wcslen(start)) == 0;
}

// A full path in the "\\?\" form, which takes it as it stands.
static bool FullPathForm(const WCHAR* full, WCHAR* form, size_t capacity) {
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
    return Copy(L"", full, form, capacity);
  }
  if (StartsWith(full, L"\\\\")) return Copy(L"\\\\?\\UNC\\", full + 2, form, capacity);
  return Copy(L"\\\\?\\", full, form, capacity);
}

bool LongPathForm(const WCHAR* path, WCHAR* form, size_t capacity) {
  if (wcslen(path) < LONGEST_PLAIN_PATH || StartsWith(path, L"\\\\?\\")) {
    return Copy(L"", path, form, capacity);
  }
  // Made full first: the "\\?\" form takes the path as it stands.
  static WCHAR full[LONGEST_WIDE_PATH + 1];
  DWORD length = GetFullPathNameW(path, LONGEST_WIDE_PATH + 1, full, nullptr);
  if (length == 0 || length > LONGEST_WIDE_PATH) return false;
  return FullPathForm(full, form, capacity);
}

// How much of a full path is its root, which ".." never leaves: "X:\" or
// "\\server\share\".
static size_t RootLength(const WCHAR* full, size_t length) {
  if (length >= 3 && full[1] == L':') return 3;
  size_t separators = 0;
  for (size_t i = 0; i < length; ++i) {
    if (full[i] == L'\\' && ++separators == 4) return i + 1;
  }
  return length;
}

bool ExactPathForm(const WCHAR* path, size_t literalFrom, WCHAR* form, size_t capacity) {
  size_t length = wcslen(path);
  size_t changed = FirstChangedPart(path, length, literalFrom < length ? literalFrom : length);
  if (changed == length) return LongPathForm(path, form, capacity);
  // The parts before the changed one lose nothing to the plain form's
  // clean-up, which makes them full.
  static WCHAR head[LONGEST_WIDE_PATH + 1];
  static WCHAR full[LONGEST_WIDE_PATH + 2];
  if (changed > LONGEST_WIDE_PATH) return false;
  wmemcpy(head, path, changed);
  head[changed] = 0;
  if (changed == 0 || (changed == 2 && path[1] == L':')) {
    head[changed] = L'.';
    head[changed + 1] = 0;
  }
  DWORD used = GetFullPathNameW(head, LONGEST_WIDE_PATH + 1, full, nullptr);
  if (used == 0 || used > LONGEST_WIDE_PATH) return false;
  size_t root = RootLength(full, used);
  for (size_t start = changed; start < length;) {
    size_t end = start;
    while (end < length && path[end] != L'\\' && path[end] != L'/') ++end;
    size_t partLength = end - start;
    bool dot = partLength == 1 && path[start] == L'.';
    bool dots = partLength == 2 && path[start] == L'.' && path[start + 1] == L'.';
    if (dots) {
      while (used > root && full[used - 1] == L'\\') --used;
      while (used > root && full[used - 1] != L'\\') --used;
    } else if (partLength > 0 && !dot) {
      if (used > 0 && full[used - 1] != L'\\') full[used++] = L'\\';
      if (used + partLength > LONGEST_WIDE_PATH) return false;
      wmemcpy(full + used, path + start, partLength);
      used += partLength;
    }
    start = end + 1;
  }
  full[used] = 0;
  return FullPathForm(full, form, capacity);
}

bool ShortPathNamesForm(const WCHAR* shortPath, const WCHAR* form) {
  // A plain form goes through the same rules for Kivmod and the library.
  if (!StartsWith(form, L"\\\\?\\")) return true;
  // Asked in the plain form while that takes the path: Wine gives a "\\?\"
  // path back as it stands, short names and all.
  static WCHAR asked[LONGEST_WIDE_PATH + 1];
  static WCHAR longPath[LONGEST_WIDE_PATH + 1];
  static WCHAR plainForm[LONGEST_WIDE_PATH + 1];
  if (!LongPathForm(shortPath, asked, LONGEST_WIDE_PATH + 1) ||
      !Copy(L"", form, plainForm, LONGEST_WIDE_PATH + 1)) {
    return false;
  }
  DWORD length = GetLongPathNameW(asked, longPath, LONGEST_WIDE_PATH + 1);
  if (length == 0 || length > LONGEST_WIDE_PATH) return false;
  PlainPathForm(longPath);
  PlainPathForm(plainForm);
  return _wcsicmp(longPath, plainForm) == 0;
}

// Opened for no access at all, and shared every way, so that nothing
// another program holds is disturbed; a folder needs backup semantics.
static bool IdentityOf(const WCHAR* path, BY_HANDLE_FILE_INFORMATION* identity) {
  HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(file, identity) != 0;
  CloseHandle(file);
  return known;
}

bool OpensTheSameFolder(const WCHAR* path, const WCHAR* form) {
  static WCHAR asked[LONGEST_WIDE_PATH + 1];
  BY_HANDLE_FILE_INFORMATION meant;
  BY_HANDLE_FILE_INFORMATION reached;
  return LongPathForm(path, asked, LONGEST_WIDE_PATH + 1) && IdentityOf(form, &meant) &&
         IdentityOf(asked, &reached) &&
         meant.dwVolumeSerialNumber == reached.dwVolumeSerialNumber &&
         meant.nFileIndexHigh == reached.nFileIndexHigh &&
         meant.nFileIndexLow == reached.nFileIndexLow;
}

void PlainPathForm(WCHAR* path) {
  size_t length = wcslen(path);
  if (StartsWith(path, L"\\\\?\\UNC\\")) {
    wmemmove(path + 2, path + 8, length - 8 + 1);  // \\?\UNC\server -> \\server
  } else if (StartsWith(path, L"\\\\?\\")) {
    wmemmove(path, path + 4, length - 4 + 1);
  }
}
