// Windows' path rules, which the plain form of every path goes through
// (RtlDosPathNameToNtPathName): a name's trailing dots and spaces are
// dropped, and a device's name stands for the device in any folder. Plain
// C++, so that the tests' fake platform, which plays Windows, uses it too.
#include "name_changes.h"

static bool IsSeparator(WCHAR c) { return c == L'\\' || c == L'/'; }

static WCHAR Upper(WCHAR c) { return c >= L'a' && c <= L'z' ? static_cast<WCHAR>(c - 32) : c; }

static bool SameLetters(const WCHAR* name, const char* device, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Upper(name[i]) != static_cast<WCHAR>(device[i])) return false;
  }
  return true;
}

// Windows counts the superscript digits ¹ ² ³ among a port's numbers too
// (they are the digits of code page 1252 beyond 0-9).
static bool IsPortNumber(WCHAR c) {
  return (c >= L'0' && c <= L'9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

// A device's name is what comes before the name's first dot (or colon),
// trailing spaces dropped, in any case: "nul", "NUL.txt" and "Com1 .log"
// all open a device. CONIN$ and CONOUT$ open the console.
static bool IsDeviceName(const WCHAR* name, size_t length) {
  size_t stem = 0;
  while (stem < length && name[stem] != L'.' && name[stem] != L':') ++stem;
  while (stem > 0 && name[stem - 1] == L' ') --stem;
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : DEVICES) {
    size_t deviceLength = 0;
    while (device[deviceLength] != '\0') ++deviceLength;
    if (stem == deviceLength && SameLetters(name, device, stem)) return true;
  }
  return stem == 4 && (SameLetters(name, "COM", 3) || SameLetters(name, "LPT", 3)) &&
         IsPortNumber(name[3]);
}

NameChange ChangeOfEntryName(const WCHAR* name, size_t length) {
  if (length > 0 && (name[length - 1] == L'.' || name[length - 1] == L' ')) {
    return NameChange::TrailingDotOrSpace;
  }
  return IsDeviceName(name, length) ? NameChange::DeviceName : NameChange::None;
}

// The last part loses every trailing dot and space; a part before a separator
// loses one trailing dot and keeps its spaces ("T.\x" opens "T\x",
// "T \x" opens "T \x"). A device's name is taken as changed wherever it
// stands: asked for by its short name, a folder so named is still reached.
NameChange ChangeOfPart(const WCHAR* part, size_t length, bool last) {
  if (length == 0 || (length == 1 && part[0] == L'.') ||
      (length == 2 && part[0] == L'.' && part[1] == L'.')) {
    return NameChange::None;
  }
  if (last) return ChangeOfEntryName(part, length);
  if (part[length - 1] == L'.') return NameChange::TrailingDotOrSpace;
  return IsDeviceName(part, length) ? NameChange::DeviceName : NameChange::None;
}

// Where the part that begins at `start` ends, and whether only separators
// follow it: a request drops a path's trailing separators, so such a part
// is the last one the library sees.
static size_t PartEnd(const WCHAR* path, size_t length, size_t start, bool* last) {
  size_t end = start;
  while (end < length && !IsSeparator(path[end])) ++end;
  size_t rest = end;
  while (rest < length && IsSeparator(path[rest])) ++rest;
  *last = rest == length;
  return end;
}

size_t FirstChangedPart(const WCHAR* path, size_t length, size_t from) {
  // The "\\?\" form is taken as it stands.
  if (length >= 4 && path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\') {
    return length;
  }
  // A drive letter is no name ("D:3." is the folder "3." of drive D).
  bool drive = from == 0 && length >= 2 && path[1] == L':';
  for (size_t start = drive ? 2 : from; start < length;) {
    bool last = false;
    size_t end = PartEnd(path, length, start, &last);
    if (ChangeOfPart(path + start, end - start, last) != NameChange::None) return start;
    start = end + 1;
  }
  return length;
}

NameChange ChangeOfPath(const WCHAR* path, size_t length) {
  size_t start = FirstChangedPart(path, length, 0);
  if (start == length) return NameChange::None;
  bool last = false;
  size_t end = PartEnd(path, length, start, &last);
  return ChangeOfPart(path + start, end - start, last);
}
