// What the Linux LoadLibraryA shares with the explanation of its failures.
#pragma once

#include <cstddef>

// The path of `name` in the running executable's folder; false when it does not fit.
bool PathBesideExecutable(const char* name, char* path, size_t capacity);

// The loader's message for the last failed LoadLibraryA or LoadLibraryExA.
const char* LastLoadError(void);
