// The C runtime's reading of \" on Windows, mended; a file of its own, so that
// the tests' fake platform, which reads arguments as Windows does, takes the
// same mend rather than a copy of it.
#include <cstring>

#include "command_line.h"

bool DropQuoteLeftByTrailingBackslash(char* argument) {
  size_t length = strlen(argument);
  if (length == 0 || argument[length - 1] != '"') return false;
  argument[length - 1] = '\0';
  return true;
}
