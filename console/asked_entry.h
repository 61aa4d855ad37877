// How the library is asked about a store entry, or why it is not: what the
// listing shows and any other report of the run both go by.
#pragma once

#include <cstddef>

#include "code_page.h"
#include "name_changes.h"
#include "platform.h"

// A name of the search record in the code page.
constexpr size_t ENTRY_NAME_TEXT_CAPACITY =
    MOST_BYTES_PER_WIDE_UNIT * static_cast<size_t>(MAX_PATH);

struct AskedEntry {
  // Whether the library can be asked about the entry at all.
  bool askable;
  // The name it is asked by: the entry's own when the code page holds it
  // exactly and no path would change it, else its 8.3 short name. For an
  // entry it cannot be asked about, its name in the code page, "?" for each
  // character the page lacks. What a file or a pipe is shown.
  char text[ENTRY_NAME_TEXT_CAPACITY];
  size_t textLength;
  bool byShortName;
  // The entry's own name, in UTF-16 units.
  size_t nameLength;
  // Why it is not asked by its own name: the code page lacks a character of
  // it, or a path would change it.
  bool unheld;
  NameChange change;
};

// Decides how the library is asked about `entry`, never by a look-alike of
// its name.
void AskForEntry(const WIN32_FIND_DATAW& entry, AskedEntry* asked);
