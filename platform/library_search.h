// Where the library is looked for by its plain name, and why one could not
// be loaded, told to a person.
#pragma once

#include <cstddef>

// Takes the current folder out of the search for the libraries a loaded
// library imports, so that a DLL planted in whatever folder Kivmod is run
// from is never loaded. Called once, before the first load.
void RemoveCurrentFolderFromLibrarySearch(void);

// While the library `file` is loaded, the plain names it loads itself
// (LoadLibrary("companion.dll"), as vendor libraries load their helpers)
// are looked for in its own folder too, before the system folders; still
// never in the current folder or on PATH. Called before the library is
// loaded, so that its initialisation finds them as well. Returns what
// RemoveLibraryFolderFromSearch takes out again once the library is
// unloaded, or its load failed; null when nothing was added (Linux, whose
// loader searches a library's own RUNPATH, and Windows 7 without
// KB2533623).
void* AddLibraryFolderToSearch(const char* file);
void RemoveLibraryFolderFromSearch(void* added);

// Looks for a library by its plain name where the system's loader would,
// less the current folder: beside Kivmod, then in the system folders, then
// in the absolute folders of the search path (PATH; LD_LIBRARY_PATH and then
// the loader's default folders on Linux). An empty or relative element of
// the search path is skipped: the loader would take it for the current
// folder. True with the found file's full path written to `path`.
bool FindLibraryByPlainName(const char* name, char* path, size_t capacity);

// One sentence naming the search path's elements FindLibraryByPlainName
// skips; false when it skips none.
bool DescribeSkippedSearchFolders(char* sentence, size_t capacity);

// Right after loading `file` failed, or, for a plain name, after
// FindLibraryByPlainName found nothing: what went wrong, told in one line or
// a few, separated by "\n", without a final line end. It names the file the
// loader rejected and, when that file is a library of another word size or
// system, which Kivmod would load it; when the library needs a DLL that is
// nowhere to be found, which one; when no file was found, where it was
// looked for. Otherwise it gives the system's own message.
void ExplainLoadFailure(const char* file, char* sentence, size_t capacity);
