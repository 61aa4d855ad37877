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

// Turns a path that a wide function gave back in the "\\?\" form into its
// plain form, in place.
void PlainPathForm(WCHAR* path);
