#include <cstdio>

#include "firmware_console.h"
#include "library_search.h"
#include "library_watch.h"
#include "platform.h"

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_TEXT);
  RemoveCurrentFolderFromLibrarySearch();
  WatchForLibraryFaults();
  uint32_t status = RunFirmwareConsole(argc, argv);
  fflush(stdout);
  ExitProcess(status);
}
