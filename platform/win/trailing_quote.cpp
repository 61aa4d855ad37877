// The C runtime's reading of \" on Windows, mended; a file of its own, so that
// the tests' fake platform, which reads arguments as Windows does, takes the
// same mend rather than a copy of it.
#include <cstring>
#include <cwchar>

#include "command_line.h"

// Where the quote lies, when only spaces follow it to the end.
template <typename Character>
static bool DropQuote(Character* argument, size_t length) {
  size_t end = length;
  while (end > 0 && argument[end - 1] == ' ') --end;
  if (end == 0 || argument[end - 1] != '"') return false;
  argument[end - 1] = 0;
  return true;
}

bool DropQuoteLeftByTrailingBackslash(char* argument) {
  return DropQuote(argument, strlen(argument));
}

bool DropQuoteLeftByTrailingBackslash(WCHAR* argument) {
  return DropQuote(argument, wcslen(argument));
}
