#include "request_folder.h"

#include <cstring>
#include <cwchar>

#include "code_page.h"
#include "long_paths.h"

static size_t TrimmedWideLength(const WCHAR* path, size_t length) {
  while (length > 1 && path[length - 1] == L'\\') --length;
  return length;
}

void ComposeRequestFolder(const RunState* run, const char* argument, const WCHAR* unheld,
                          bool isPath, RequestFolder* folder) {
  const char* prefix = run->FirmwarePath;
  size_t prefixLength = isPath ? 0 : run->nameSlot;
  size_t argumentLength = strlen(argument);
  size_t textCapacity = sizeof folder->text;
  if (prefixLength + argumentLength >= textCapacity)
    argumentLength = textCapacity - 1 - prefixLength;
  memcpy(folder->text, prefix, prefixLength);
  memcpy(folder->text + prefixLength, argument, argumentLength);
  folder->text[prefixLength + argumentLength] = '\0';
  folder->textLength = TrimmedLength(folder->text);
  folder->text[folder->textLength] = '\0';

  const size_t wideCapacity = sizeof folder->wide / sizeof folder->wide[0];
  size_t used = 0;
  FromCodePage(prefix, prefixLength, folder->wide, wideCapacity, &used);
  size_t rest = 0;
  if (unheld) {
    rest = wcslen(unheld);
    if (used + rest >= wideCapacity) rest = wideCapacity - 1 - used;
    wmemcpy(folder->wide + used, unheld, rest);
  } else {
    FromCodePage(argument, argumentLength, folder->wide + used, wideCapacity - used, &rest);
  }
  folder->wideLength = TrimmedWideLength(folder->wide, used + rest);
  folder->wide[folder->wideLength] = 0;
  folder->shortPath[0] = '\0';
}

bool FindShortPath(RequestFolder* folder, DWORD* error) {
  static WCHAR form[LONGEST_WIDE_FOLDER + 8];
  static WCHAR shortWide[LONGEST_WIDE_FOLDER + 8];
  const DWORD capacity = sizeof shortWide / sizeof shortWide[0];
  *error = 0;
  if (!LongPathForm(folder->wide, form, sizeof form / sizeof form[0])) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  DWORD length = GetShortPathNameW(form, shortWide, capacity);
  if (length == 0 || length >= capacity) {
    *error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  PlainPathForm(shortWide);
  size_t written = 0;
  // A folder on a drive that keeps no short names is given back by its own
  // name, which the code page does not hold either.
  return ToCodePageExactly(shortWide, wcslen(shortWide), folder->shortPath,
                           sizeof folder->shortPath, &written);
}

bool LeadsOutOfTheStore(const char* name) {
  for (const char* part = name; *part != '\0';) {
    size_t length = strcspn(part, "/");
    if (length > 0 && strspn(part, ". ") >= length) return true;
    part += length;
    if (*part == '/') ++part;
  }
  return false;
}

void DropLastCharacter(WCHAR* text) {
  size_t length = wcslen(text);
  if (length > 0) text[length - 1] = 0;
}
