// What the Linux LoadLibraryA shares with the explanation of its failures.
#pragma once

#include <cstddef>

// The path of `name` in the running executable's folder; false when it does not fit.
bool PathBesideExecutable(const char* name, char* path, size_t capacity);

// The loader's message for the last failed LoadLibraryA: for a file that
// exists beside the executable, its own failure, else that of the search.
const char* LastLoadError(void);
