#include "long_paths.h"

#include <cwchar>

// The plain form of a folder path must leave room for a file name of 8.3
// characters: Windows refuses longer ones there (CreateDirectoryW's limit).
static const size_t LONGEST_PLAIN_PATH = MAX_PATH - 12;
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

bool LongPathForm(const WCHAR* path, WCHAR* form, size_t capacity) {
  if (wcslen(path) < LONGEST_PLAIN_PATH || StartsWith(path, L"\\\\?\\")) {
    return Copy(L"", path, form, capacity);
  }
  // Made full first: the "\\?\" form takes the path as it stands.
  static WCHAR full[LONGEST_WIDE_PATH + 1];
  DWORD length = GetFullPathNameW(path, LONGEST_WIDE_PATH + 1, full, nullptr);
  if (length == 0 || length > LONGEST_WIDE_PATH) return false;
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
    return Copy(L"", full, form, capacity);
  }
  if (StartsWith(full, L"\\\\")) return Copy(L"\\\\?\\UNC\\", full + 2, form, capacity);
  return Copy(L"\\\\?\\", full, form, capacity);
}

void PlainPathForm(WCHAR* path) {
  size_t length = wcslen(path);
  if (StartsWith(path, L"\\\\?\\UNC\\")) {
    wmemmove(path + 2, path + 8, length - 8 + 1);  // \\?\UNC\server -> \\server
  } else if (StartsWith(path, L"\\\\?\\")) {
    wmemmove(path, path + 4, length - 4 + 1);
  }
}
