// The folder a request names, and how the library is asked for it. An
// argument the ANSI code page does not hold exactly, or one with a name that
// a path would change (name_changes.h), is asked for by the folder's 8.3
// short path, which the file system gives in UTF-16; never as it stands.
#pragma once

#include <cstddef>

#include "code_page.h"
#include "firmware_console.h"
#include "name_changes.h"
#include "platform.h"
#include "shown_text.h"

// A command line holds at most 32,767 UTF-16 units, and a store path 389
// characters of the code page, MOST_BYTES_PER_WIDE_UNIT bytes at most for
// each unit.
constexpr size_t LONGEST_WIDE_FOLDER = 32767 + STORE_QUERY_CAPACITY + PACKAGES_FOLDER_LENGTH;
constexpr size_t FOLDER_TEXT_CAPACITY = MOST_BYTES_PER_WIDE_UNIT * LONGEST_WIDE_FOLDER + 1;

struct RequestFolder {
  // The folder in the code page, "?" for each character it lacks: what a
  // file or a pipe is shown while it has no short path.
  char text[FOLDER_TEXT_CAPACITY];
  size_t textLength;
  // The folder in UTF-16: what a console is shown, and what the file system is asked.
  WCHAR wide[LONGEST_WIDE_FOLDER + 1];
  size_t wideLength;
  // Where in `wide` the subfolder's name begins (0 for a path): the store's
  // parts before it are the library's, resolved as its plain form resolves them.
  size_t wideNameStart;
  // Its short path in the code page, once FindShortPath found one.
  char shortPath[FOLDER_TEXT_CAPACITY];
  // FindShortPath found one that opens another folder.
  bool shortPathElsewhere;
};

// The folder `argument` names (`unheld` is its UTF-16 form, or null when
// the code page holds it): for a subfolder name, the store's
// "{store}\Packages\" and the name; for a path, the path; without trailing
// backslashes, as a request trims them.
void ComposeRequestFolder(const RunState* run, const char* argument, const WCHAR* unheld,
                          bool isPath, RequestFolder* folder);

// Finds the folder's 8.3 short path, which the library can be given, when
// the code page holds it, no path would change it and it opens the folder
// itself (else `shortPathElsewhere`). The folder is looked
// for by the exact form of its path, so "3." is never taken for "3". False
// otherwise, with `error` the system's reason (ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND for a folder that is not there), or 0 when the
// folder has no such short path.
bool FindShortPath(RequestFolder* folder, DWORD* error);

// Why a request's argument is not asked of the library.
enum class RequestRefusal {
  None,
  OutsideTheStore,  // a subfolder name leading out of the store (LeadsOutOfTheStore)
  TooLong,          // the path does not fit FirmwarePath
  NoShortPath,      // to be asked by short path, and the folder has none
};

// How a request's argument is asked of the library, or why it is not: what
// the text report and any other report of the run both go by.
struct RequestAsked {
  RequestRefusal refusal;
  bool isPath;  // the argument holds a backslash
  // Asked for by the folder's 8.3 short path: the code page lacks a
  // character of the argument (`unheld`), or a path would change one of its
  // names (`change`).
  bool byShortPath;
  bool unheld;
  NameChange change;
  DWORD error;        // NoShortPath: FindShortPath's reason
  bool elsewhere;     // NoShortPath: the short path opens another folder
  size_t length;      // TooLong: the path's length,
  size_t longest;     // and the longest that fits
  ShownFolder shown;  // the folder asked for, as a person reads it
};

// Decides how `argument` (`unheld` its UTF-16 form, or null when the code
// page holds it) is asked of the library and, unless it is refused, puts
// the path it is asked by in run->FirmwarePath. Prints nothing. `folder`
// holds the folder's other forms while `asked` is in use.
void AskForRequest(RunState* run, const char* argument, const WCHAR* unheld, RequestFolder* folder,
                   RequestAsked* asked);

// Whether a subfolder name leads to the store's Packages folder or beyond
// it: a part of it between "/" made only of dots and spaces, such as ".."
// (Windows drops the trailing dots and spaces of a name, so "..." and ". "
// name the folder above too). Bytes suffice: no code page's double-byte
// characters hold a byte below 0x40.
bool LeadsOutOfTheStore(const char* name);
