// A search path variable (PATH, LD_LIBRARY_PATH) read as the loader reads it,
// less the elements that would lead it to the current folder.
#pragma once

#include <cstddef>

struct SearchPathVariable {
  const char* variable;    // its name
  const char* separators;  // what splits its elements
  char folderSeparator;    // what joins a folder and a file name
  // Whether an element names one folder wherever the program runs.
  bool (*isAbsolute)(const char* folder, size_t length);
  // Whether the loader would take the file at `path` for the library.
  bool (*isLibraryFile)(const char* path);
};

// Looks for `name` in each absolute element, in order; true with the first
// file found written to `path`.
bool FindInSearchPath(const SearchPathVariable& searchPath, const char* name, char* path,
                      size_t capacity);

// One sentence naming the elements that are not absolute folders (an empty
// one among them); false when there are none.
bool DescribeSkippedElements(const SearchPathVariable& searchPath, char* sentence, size_t capacity);
