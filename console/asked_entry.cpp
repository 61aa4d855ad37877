#include "asked_entry.h"

#include <cstring>

template <size_t capacity>
static size_t WideLength(const WCHAR (&text)[capacity]) {
  size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return length;
}

// The entry's 8.3 short name, when it has one that the code page holds and
// no path would change.
static bool ShortNameToAskBy(const WIN32_FIND_DATAW& entry, AskedEntry* asked) {
  char shortName[ENTRY_NAME_TEXT_CAPACITY];
  size_t shortLength = 0;
  size_t alternateLength = WideLength(entry.cAlternateFileName);
  if (alternateLength == 0 || alternateLength >= sizeof entry.cAlternateFileName / sizeof(WCHAR) ||
      ChangeOfEntryName(entry.cAlternateFileName, alternateLength) != NameChange::None ||
      !ToCodePageExactly(entry.cAlternateFileName, alternateLength, shortName, sizeof shortName,
                         &shortLength)) {
    return false;
  }
  memcpy(asked->text, shortName, shortLength + 1);
  asked->textLength = shortLength;
  return true;
}

void AskForEntry(const WIN32_FIND_DATAW& entry, AskedEntry* asked) {
  size_t nameLength = WideLength(entry.cFileName);
  asked->nameLength = nameLength;
  // A record whose name fills it without a terminator names no entry.
  bool whole = nameLength < MAX_PATH;
  size_t used = whole ? nameLength : MAX_PATH;
  asked->unheld = !ToCodePageExactly(entry.cFileName, used, asked->text, sizeof asked->text,
                                     &asked->textLength);
  asked->change = ChangeOfEntryName(entry.cFileName, used);
  asked->byShortName = false;
  asked->askable = whole && !asked->unheld && asked->change == NameChange::None;
  if (!asked->askable && whole)
    asked->askable = asked->byShortName = ShortNameToAskBy(entry, asked);
}
