#include "request_folder.h"

#include <cstring>
#include <cwchar>

#include "code_page.h"
#include "long_paths.h"
#include "name_changes.h"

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
  folder->wideNameStart = used;
  folder->wideLength = TrimmedWideLength(folder->wide, used + rest);
  folder->wide[folder->wideLength] = 0;
  folder->shortPath[0] = '\0';
  folder->shortPathElsewhere = false;
}

static size_t PartLength(const WCHAR* part) {
  size_t length = 0;
  while (part[length] != 0 && part[length] != L'\\') ++length;
  return length;
}

// The path the library is asked by: the folder's full path `full`, with
// the short name (from `shortPath`, the same path in short names) of each
// part that the plain form would change or the code page lacks, and every
// other part as it stands, so that the request names the store as the
// listing does. False when the two do not hold the same parts.
static bool KeepLongParts(const WCHAR* full, const WCHAR* shortPath, WCHAR* asked,
                          size_t capacity) {
  char unused[MOST_BYTES_PER_WIDE_UNIT * 256];
  size_t used = 0;
  for (;;) {
    size_t longLength = PartLength(full);
    size_t shortLength = PartLength(shortPath);
    bool last = full[longLength] == 0;
    if (last != (shortPath[shortLength] == 0)) return false;
    size_t written = 0;
    bool keep = ChangeOfPart(full, longLength, last) == NameChange::None && longLength < 256 &&
                ToCodePageExactly(full, longLength, unused, sizeof unused, &written);
    const WCHAR* part = keep ? full : shortPath;
    size_t length = keep ? longLength : shortLength;
    if (used + length + 1 >= capacity) return false;
    wmemcpy(asked + used, part, length);
    used += length;
    if (last) break;
    asked[used++] = L'\\';
    full += longLength + 1;
    shortPath += shortLength + 1;
  }
  asked[used] = 0;
  return true;
}

bool FindShortPath(RequestFolder* folder, DWORD* error) {
  // A command line's worth each: too large for the stack.
  static WCHAR form[LONGEST_WIDE_FOLDER + 8];
  static WCHAR shortWide[LONGEST_WIDE_FOLDER + 8];
  static WCHAR full[LONGEST_WIDE_FOLDER + 8];
  static WCHAR asked[LONGEST_WIDE_FOLDER + 8];
  const DWORD capacity = sizeof shortWide / sizeof shortWide[0];
  *error = 0;
  if (!ExactPathForm(folder->wide, folder->wideNameStart, form, sizeof form / sizeof form[0])) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  DWORD length = GetShortPathNameW(form, shortWide, capacity);
  if (length == 0 || length >= capacity) {
    *error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  PlainPathForm(shortWide);
  wmemcpy(full, form, wcslen(form) + 1);
  PlainPathForm(full);
  // Where the parts do not pair up, every part goes by its short name.
  if (KeepLongParts(full, shortWide, asked, sizeof asked / sizeof asked[0])) {
    wmemcpy(shortWide, asked, wcslen(asked) + 1);
  }
  size_t shortLength = wcslen(shortWide);
  // A folder on a drive that keeps no short names is given back by its own
  // name, which a path may change and the code page may not hold.
  if (ChangeOfPath(shortWide, shortLength) != NameChange::None) return false;
  if (!ShortPathNamesForm(shortWide, form)) {
    *error = ERROR_FILE_NOT_FOUND;  // only a look-alike is there
    return false;
  }
  if (!OpensTheSameFolder(shortWide, form)) {
    folder->shortPathElsewhere = true;
    return false;
  }
  size_t written = 0;
  return ToCodePageExactly(shortWide, shortLength, folder->shortPath, sizeof folder->shortPath,
                           &written);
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

// What a path would change in the argument's names: in a subfolder name's
// parts, or in any part of a path.
static NameChange ChangeOfArgument(const char* argument, const WCHAR* unheld) {
  if (unheld) return ChangeOfPath(unheld, wcslen(unheld));
  // An argument: no longer than a command line, too large for the stack.
  static WCHAR wide[32768];
  size_t length = 0;
  if (!FromCodePage(argument, strlen(argument), wide, sizeof wide / sizeof wide[0], &length)) {
    return NameChange::None;
  }
  return ChangeOfPath(wide, length);
}

// A subfolder name lands after "{store}\Packages\" (or alone, without a
// store); anything holding a backslash is a folder path of its own. Refused
// when the path does not fit, since a cut path names another folder.
static void ComposeFirmwarePath(RunState* run, const char* argument, RequestAsked* asked) {
  char* path = run->FirmwarePath;
  if (asked->isPath) {
    size_t length = TrimmedLength(argument);
    if (length > LONGEST_FOLDER_PATH) {
      asked->refusal = RequestRefusal::TooLong;
      asked->length = length;
      asked->longest = LONGEST_FOLDER_PATH;
      asked->shown = {argument, length, "", nullptr, 0};
      return;
    }
    CopyBounded(path, argument, FIRMWARE_PATH_CAPACITY);
  } else {
    size_t nameSlot = run->nameSlot;
    size_t nameLength = strlen(argument);
    if (nameSlot + nameLength > LONGEST_COMPOSED_PATH) {
      asked->refusal = RequestRefusal::TooLong;
      asked->length = nameSlot + nameLength;
      asked->longest = LONGEST_COMPOSED_PATH;
      asked->shown = {path, nameSlot, argument, nullptr, 0};
      return;
    }
    CopyBounded(path + nameSlot, argument, COMPOSED_PATH_CAPACITY - nameSlot);
  }
  TrimTrailingBackslashes(path);
  asked->shown = {path, strlen(path), "", nullptr, 0};
}

// Asked for by the 8.3 short path of the folder the argument names, which
// the library can open, and never by a look-alike; refused without one.
static void ComposeShortPath(RunState* run, const char* argument, const WCHAR* unheld,
                             RequestFolder* folder, RequestAsked* asked) {
  ComposeRequestFolder(run, argument, unheld, asked->isPath, folder);
  asked->byShortPath = true;
  asked->shown = {folder->text, folder->textLength, "", folder->wide, folder->wideLength};
  if (!FindShortPath(folder, &asked->error)) {
    asked->refusal = RequestRefusal::NoShortPath;
    asked->elsewhere = folder->shortPathElsewhere;
    return;
  }
  size_t length = TrimmedLength(folder->shortPath);
  size_t longest = asked->isPath ? LONGEST_FOLDER_PATH : LONGEST_COMPOSED_PATH;
  if (length > longest) {
    asked->refusal = RequestRefusal::TooLong;
    asked->length = length;
    asked->longest = longest;
    asked->shown = {folder->shortPath, length, "", folder->wide, folder->wideLength};
    return;
  }
  CopyBounded(run->FirmwarePath, folder->shortPath, FIRMWARE_PATH_CAPACITY);
  TrimTrailingBackslashes(run->FirmwarePath);
  // A pipe or a file is shown the path the library was given; a console the folder's own.
  asked->shown.head = run->FirmwarePath;
  asked->shown.headLength = strlen(run->FirmwarePath);
}

void AskForRequest(RunState* run, const char* argument, const WCHAR* unheld, RequestFolder* folder,
                   RequestAsked* asked) {
  *asked = RequestAsked();
  asked->isPath = HoldsBackslash(argument);
  asked->unheld = unheld != nullptr;
  // "..", "../x" or any name with a part made only of dots or spaces (a
  // subfolder name may hold "/") names the Packages folder or one beyond
  // it, never one of the store's images.
  if (!asked->isPath && LeadsOutOfTheStore(argument)) {
    ComposeRequestFolder(run, argument, unheld, false, folder);
    asked->refusal = RequestRefusal::OutsideTheStore;
    asked->shown = {folder->text, folder->textLength, "", unheld ? folder->wide : nullptr,
                    folder->wideLength};
    return;
  }
  asked->change = ChangeOfArgument(argument, unheld);
  if (unheld || asked->change != NameChange::None) {
    ComposeShortPath(run, argument, unheld, folder, asked);
  } else {
    ComposeFirmwarePath(run, argument, asked);
  }
}
