#include "reserved_arguments.h"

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
