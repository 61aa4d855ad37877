#include "command_line.h"

#include <cstring>

#include "code_page.h"

// The C runtime's own split of the UTF-16 command line: the same rules that
// gave main() its arguments, applied before any character became a
// look-alike. (msvcrt exports it; no header declares it.)
struct RuntimeStartupInfo {
  int newMode;
};
// NOLINTNEXTLINE(readability-identifier-naming): msvcrt's name
extern "C" __declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv,
                                                            wchar_t*** environment,
                                                            int expandWildcards,
                                                            RuntimeStartupInfo* startupInfo);

// A command line holds at most 32,767 UTF-16 units, so at most half as many
// arguments, and at most MOST_BYTES_PER_WIDE_UNIT bytes of the code page per
// unit: static, as nearly 100 KiB is too much for the stack.
static const size_t LONGEST_COMMAND_LINE = 32768;
static const size_t MOST_ARGUMENTS = LONGEST_COMMAND_LINE / 2 + 1;
static char* ansiArguments[MOST_ARGUMENTS + 1];
static WCHAR* unheldArguments[MOST_ARGUMENTS + 1];
static char ansiText[MOST_BYTES_PER_WIDE_UNIT * LONGEST_COMMAND_LINE + MOST_ARGUMENTS];

void ReadCommandArguments(int argc, char** argv, CommandArguments* arguments) {
  *arguments = {argc, argv, nullptr};
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  RuntimeStartupInfo startupInfo = {0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startupInfo) < 0 || !wide || count < 1 ||
      static_cast<size_t>(count) > MOST_ARGUMENTS) {
    return;  // main()'s own arguments, as before
  }
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    size_t written = 0;
    char* text = ansiText + used;
    bool held = ToCodePageExactly(wide[i], wcslen(wide[i]), text, sizeof ansiText - used, &written);
    if (!held && written == 0 && wide[i][0] != 0) return;  // cannot happen: it all fits
    ansiArguments[i] = text;
    unheldArguments[i] = held ? nullptr : wide[i];
    used += written + 1;
  }
  ansiArguments[count] = nullptr;
  unheldArguments[count] = nullptr;
  *arguments = {count, ansiArguments, unheldArguments};
}

// Every path a Windows user writes is a Windows path.
bool ExplainNativePathArgument(const char* /*argument*/, char* /*sentence*/, size_t /*capacity*/) {
  return false;
}
