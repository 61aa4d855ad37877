// Paths of any length for the wide file functions. Windows takes plain
// paths up to MAX_PATH (260) characters; a longer one only in the "\\?\"
// form, which names the full path as it stands, without the clean-up
// (separators, "." and "..") the plain form gets. Elsewhere a path has no
// such limit and is its own long form.
#pragma once

#include <cstddef>

#include "platform.h"

// The form of `path` to hand to FindFirstFileW or GetShortPathNameW: the
// path itself while the plain form takes it, else its full path in the
// "\\?\" form. False when that does not fit `capacity` units.
bool LongPathForm(const WCHAR* path, WCHAR* form, size_t capacity);

// The "\\?\" form of `path`, whatever its length, for a path with a part
// that the plain form would change (name_changes.h): "D:\S\3." as
// "\\?\D:\S\3.", which names the folder "3." itself. Only the parts that
// begin at or after `literalFrom` are meant as they stand: the first
// changed one among them and every part after it. The parts before it are
// resolved once, as the plain form in which the library gets the path
// resolves them (a store "D:\T." is the folder "D:\T"), and "." and ".."
// after it are stepped through by their names. Elsewhere the path itself.
// False when the form does not fit `capacity` units.
bool ExactPathForm(const WCHAR* path, size_t literalFrom, WCHAR* form, size_t capacity);

// Whether `shortPath`, which GetShortPathNameW gave for `form` (in the
// plain form, as PlainPathForm leaves it), names the folder `form` names and
// no look-alike: Windows finds each name's short
// form by a search, in which "9." also matches a folder "9". Elsewhere
// there are no short paths to check.
bool ShortPathNamesForm(const WCHAR* shortPath, const WCHAR* form);

// Whether `path`, in the plain form in which the library is given it,
// opens the very file or folder that `form` (ExactPathForm's) opens: the
// same volume and file index. A short name is the file system's own, and
// two long names may share one (Wine makes them by hashing, as a file
// system may), so none is taken on trust. False when either cannot be
// opened. Elsewhere there are no short names to check.
bool OpensTheSameFolder(const WCHAR* path, const WCHAR* form);

// Turns a path that a wide function gave back in the "\\?\" form into its
// plain form, in place.
void PlainPathForm(WCHAR* path);
