// Where a library loaded by plain name is looked for, and why one could not
// be loaded, told to a person.
#pragma once

#include <cstddef>

// Takes the current folder out of the search for libraries loaded by plain
// name, so that a QCWWAN.dll planted in whatever folder Kivmod is run from is
// never loaded. Called once, before the first load.
void RemoveCurrentFolderFromLibrarySearch(void);

// Right after LoadLibraryA(location) failed: one sentence, without a line end,
// saying why. It names the file the loader rejected and, when that file is a
// library of another word size or system, which Kivmod would load it; when no
// file was found, it says where the loader looked. Otherwise it gives the
// system's own message.
void ExplainLoadFailure(const char* location, char* sentence, size_t capacity);
