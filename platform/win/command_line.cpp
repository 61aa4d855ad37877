#include "command_line.h"

#include <cstring>

bool DropQuoteLeftByTrailingBackslash(char* argument) {
  size_t length = strlen(argument);
  if (length == 0 || argument[length - 1] != '"') return false;
  argument[length - 1] = '\0';
  return true;
}

// Every path a Windows user writes is a Windows path.
bool ExplainNativePathArgument(const char* /*argument*/, char* /*sentence*/, size_t /*capacity*/) {
  return false;
}
