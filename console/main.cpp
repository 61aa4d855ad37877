#include <cstdio>

#include "firmware_console.h"
#include "library_search.h"
#include "library_watch.h"
#include "platform.h"
#include "reserved_arguments.h"

int main(int argc, char** argv) {
  RunCommand command;
  ReadRunCommand(argc, argv, &command);
  // The text's lines carry their own CR LF into a text-mode stream, as they
  // always have; the JSON document's lines end in LF alone.
  _setmode(_fileno(stdout), command.json ? _O_BINARY : _O_TEXT);
  RemoveCurrentFolderFromLibrarySearch();
  WatchForLibraryFaults();
  ExitProcess(RunFirmwareConsole(command));
}
