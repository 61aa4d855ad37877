// Names that a path would change on its way to the library. The library
// opens what it is given through the system's path rules: Windows drops a
// name's trailing dots and spaces ("3." opens the folder "3") and takes a
// device's name, with or without an extension ("NUL", "aux.txt"), for the
// device; the Linux build reads a backslash as the separator it is in a
// Windows path ("a\b" opens "a/b"). A name so changed names another folder,
// or none, so it is never handed over as it stands.
#pragma once

#include <cstddef>

#include "platform.h"

enum class NameChange {
  None,
  TrailingDotOrSpace,  // Windows drops them
  DeviceName,          // CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (and ¹²³), CONIN$, CONOUT$
  Backslash,           // the Linux build reads it as a separator
};

// How a path would change the name of a folder entry (of `length` units),
// set in it as one part.
NameChange ChangeOfEntryName(const WCHAR* name, size_t length);

// How a path would change one of its parts (of `length` units), the last
// one or one before a separator; none for "." and "..", the path's own steps.
NameChange ChangeOfPart(const WCHAR* part, size_t length, bool last);

// The first change a path would make to one of its parts, the names between
// separators ("\" and "/"), "." and ".." aside: they are the path's own
// steps. Windows changes a part by where it stands: the last part loses its
// trailing dots and spaces, one before a separator only a trailing dot.
// None for a path that is taken as it stands (Windows' "\\?\" form).
NameChange ChangeOfPath(const WCHAR* path, size_t length);

// Where in `path` the first changed part that begins at or after `from` (a
// part's start) lies: its offset, or `length` when no such part is changed.
size_t FirstChangedPart(const WCHAR* path, size_t length, size_t from);
