#include "reserved_arguments.h"

const ReservedSpelling RESERVED_SPELLINGS[] = {
    {"/?", ReservedArgument::Help},          {"-?", ReservedArgument::Help},
    {"/h", ReservedArgument::Help},          {"-h", ReservedArgument::Help},
    {"/help", ReservedArgument::Help},       {"-help", ReservedArgument::Help},
    {"--help", ReservedArgument::Help},      {"--version", ReservedArgument::Version},
    {"-version", ReservedArgument::Version}, {"/version", ReservedArgument::Version},
    {"--json", ReservedArgument::Json},      {"-json", ReservedArgument::Json},
    {"/json", ReservedArgument::Json},
};
const size_t RESERVED_SPELLING_COUNT = sizeof RESERVED_SPELLINGS / sizeof RESERVED_SPELLINGS[0];

ReservedArgument ReservedArgumentOf(const char* argument, const WCHAR* unheld) {
  if (!argument || unheld) return ReservedArgument::None;
  for (const ReservedSpelling& reserved : RESERVED_SPELLINGS) {
    if (_stricmp(argument, reserved.spelling) == 0) return reserved.meaning;
  }
  return ReservedArgument::None;
}

static const WCHAR* Unheld(const CommandArguments& arguments, int i) {
  return arguments.unheld ? arguments.unheld[i] : nullptr;
}

void ReadRunCommand(int argc, char** argv, RunCommand* command) {
  *command = {};
  CommandArguments& arguments = command->arguments;
  ReadCommandArguments(argc, argv, &arguments);
  if (arguments.count >= 2 &&
      ReservedArgumentOf(arguments.ansi[1], Unheld(arguments, 1)) == ReservedArgument::Json) {
    // The JSON spelling stands where the program's name stood.
    command->json = true;
    --arguments.count;
    ++arguments.ansi;
    if (arguments.unheld) ++arguments.unheld;
  }
  command->versionOnly =
      arguments.count == 2 &&
      ReservedArgumentOf(arguments.ansi[1], Unheld(arguments, 1)) == ReservedArgument::Version;
}
