#include <cstdio>

#include "firmware_console.h"
#include "library_search.h"
#include "library_watch.h"
#include "platform.h"
#include "reserved_arguments.h"
#include "standard_output.h"

int main(int argc, char** argv) {
  RunCommand command;
  ReadRunCommand(argc, argv, &command);
  // The C runtime writes standard output as it is given; the text's lines
  // carry their own CR LF, to which Kivmod adds a CR before each LF as a
  // text-mode stream would, as it always has; the JSON document's lines end
  // in LF alone (standard_output.h).
  _setmode(_fileno(stdout), _O_BINARY);
  OpenStandardOutput(!command.json);
  RemoveCurrentFolderFromLibrarySearch();
  WatchForLibraryFaults();
  ExitProcess(RunFirmwareConsole(command));
}
