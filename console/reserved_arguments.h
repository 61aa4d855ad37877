// The arguments that are never a firmware's folder, in one table: the help
// spellings, the version's and the JSON document's, each in any case.
// Windows would even read "{store}\Packages\/h" as the subfolder h, and a
// user asking how to call a firmware tool must never start a firmware
// change. A subfolder called h, version or json is still asked for as such.
#pragma once

#include <cstddef>

#include "command_line.h"

enum class ReservedArgument { None, Help, Version, Json };

struct ReservedSpelling {
  const char* spelling;
  ReservedArgument meaning;
};
extern const ReservedSpelling RESERVED_SPELLINGS[];
extern const size_t RESERVED_SPELLING_COUNT;

// What `argument` asks for. The spellings are ASCII, which every code page
// holds: an argument the code page does not hold exactly (`unheld` is its
// UTF-16 form, whose "?" may stand for a fullwidth one) is never reserved.
ReservedArgument ReservedArgumentOf(const char* argument, const WCHAR* unheld);

// What the command line asks of a run (run_command.cpp). `--json` (any spelling) counts only
// as the first argument: the rest are then read as a plain run reads its
// arguments, after it. A version spelling alone asks for the version only.
struct RunCommand {
  CommandArguments arguments;  // without a leading JSON spelling
  bool json;
  bool versionOnly;
};
void ReadRunCommand(int argc, char** argv, RunCommand* command);
