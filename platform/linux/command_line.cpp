#include "command_line.h"

#include <cstdio>
#include <cstring>

#include "drive_paths.h"
#include "windows_shim.h"

// Arguments are bytes here, as the shell handed them over.
void ReadCommandArguments(int argc, char** argv, CommandArguments* arguments) {
  *arguments = {argc, argv, nullptr};
}

// A shell hands arguments over as typed: a quote at the end was meant.
bool DropQuoteLeftByTrailingBackslash(char* /*argument*/) { return false; }
bool DropQuoteLeftByTrailingBackslash(WCHAR* /*argument*/) { return false; }

// The same folder written with backslashes, which Kivmod takes as a path of
// this file system, when the sentence has room for it.
static void AppendWithBackslashes(const char* argument, char* sentence, size_t capacity) {
  size_t used = strlen(sentence);
  size_t length = strlen(argument);
  if (used + length + 32 >= capacity) return;
  snprintf(sentence + used, capacity - used, ", as in Kivmod '");
  used = strlen(sentence);
  for (size_t i = 0; i < length; ++i) sentence[used++] = argument[i] == '/' ? '\\' : argument[i];
  snprintf(sentence + used, capacity - used, "'");
}

bool ExplainNativePathArgument(const char* argument, char* sentence, size_t capacity) {
  if (argument[0] != '/' || capacity == 0) return false;
  char drive[4096];
  if (!MapDrivePath("X:", drive, sizeof drive)) snprintf(drive, sizeof drive, "?");
  snprintf(sentence, capacity,
           "%s is a Linux path, taken for a store subfolder's name: Kivmod takes folder paths "
           "as Windows writes them, with backslashes",
           argument);
  AppendWithBackslashes(argument, sentence, capacity);
  size_t used = strlen(sentence);
  snprintf(sentence + used, capacity - used,
           "; a drive X: is the folder %s ($KIVMOD_DRIVE_ROOT/drive_x)", drive);
  return true;
}
