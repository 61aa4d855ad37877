// The folder a request names, for an argument the ANSI code page does not
// hold exactly: the library can be given only its 8.3 short path, which the
// file system gives in UTF-16.
#pragma once

#include <cstddef>

#include "firmware_console.h"
#include "platform.h"

// A folder as it is shown: in the code page, in two pieces (so that a path
// too long for FirmwarePath can be shown whole), or, where the code page
// lacks some of its characters, whole in UTF-16 for a console.
struct ShownFolder {
  const char* head;
  size_t headLength;
  const char* tail;
  const WCHAR* wide;  // null when the code page holds it
  size_t wideLength;
};

// A command line holds at most 32,767 UTF-16 units, and a store path 389
// characters of the code page, two bytes at most for each unit.
constexpr size_t LONGEST_WIDE_FOLDER = 32767 + STORE_QUERY_CAPACITY + PACKAGES_FOLDER_LENGTH;

struct RequestFolder {
  // The folder in the code page, "?" for each character it lacks: what a
  // file or a pipe is shown while it has no short path.
  char text[2 * LONGEST_WIDE_FOLDER + 1];
  size_t textLength;
  // The folder in UTF-16: what a console is shown, and what the file system is asked.
  WCHAR wide[LONGEST_WIDE_FOLDER + 1];
  size_t wideLength;
  // Its short path in the code page, once FindShortPath found one.
  char shortPath[2 * LONGEST_WIDE_FOLDER + 1];
};

// The folder `argument` names (`unheld` is its UTF-16 form, or null when
// the code page holds it): for a subfolder name, the store's
// "{store}\Packages\" and the name; for a path, the path; without trailing
// backslashes, as a request trims them.
void ComposeRequestFolder(const RunState* run, const char* argument, const WCHAR* unheld,
                          bool isPath, RequestFolder* folder);

// Finds the folder's 8.3 short path, which the library can be given, when
// the code page holds it. False otherwise, with `error` the system's reason
// (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a folder that is not
// there), or 0 when the folder has no short path the code page holds.
bool FindShortPath(RequestFolder* folder, DWORD* error);

// Whether a subfolder name leads to the store's Packages folder or beyond
// it: a part of it between "/" made only of dots and spaces, such as ".."
// (Windows drops the trailing dots and spaces of a name, so "..." and ". "
// name the folder above too). Bytes suffice: no code page's double-byte
// characters hold a byte below 0x40.
bool LeadsOutOfTheStore(const char* name);

// Drops the last unit of a UTF-16 text.
void DropLastCharacter(WCHAR* text);
