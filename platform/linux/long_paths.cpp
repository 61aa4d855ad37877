#include "long_paths.h"

#include <cwchar>

bool LongPathForm(const WCHAR* path, WCHAR* form, size_t capacity) {
  size_t length = wcslen(path);
  if (length >= capacity) return false;
  wmemcpy(form, path, length + 1);
  return true;
}

bool ExactPathForm(const WCHAR* path, size_t /*literalFrom*/, WCHAR* form, size_t capacity) {
  return LongPathForm(path, form, capacity);
}

bool ShortPathNamesForm(const WCHAR* /*shortPath*/, const WCHAR* /*form*/) { return true; }

bool OpensTheSameFolder(const WCHAR* /*path*/, const WCHAR* /*form*/) { return true; }

void PlainPathForm(WCHAR* /*path*/) {}
