// The Linux build maps a Windows path onto the file system by turning its
// backslashes into slashes, so a name holding a backslash cannot be set in
// a path: "Packages\a\b" names the folder b of a. Every other byte, trailing
// dots and spaces and Windows' device names included, reaches the name as it is.
#include <cwchar>

#include "name_changes.h"

NameChange ChangeOfEntryName(const WCHAR* name, size_t length) {
  return wmemchr(name, L'\\', length) ? NameChange::Backslash : NameChange::None;
}

// The parts of a path lie between its backslashes, so none holds one.
NameChange ChangeOfPart(const WCHAR* /*part*/, size_t /*length*/, bool /*last*/) {
  return NameChange::None;
}

size_t FirstChangedPart(const WCHAR* /*path*/, size_t length, size_t /*from*/) { return length; }

NameChange ChangeOfPath(const WCHAR* /*path*/, size_t /*length*/) { return NameChange::None; }
