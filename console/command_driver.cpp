#include <cstdio>

#include "firmware_console.h"
#include "library_call_watch.h"
#include "modem_library.h"

// The run binds the library twice: with the module connected for the
// report of its firmware, then for the listing and the request, which need
// the library alone. Each binding is made and released here.
uint32_t RunFirmwareConsole(int argc, char** argv) {
  RunState run = {};
  ModemBinding binding = {};
  CommandArguments arguments;
  ReadCommandArguments(argc, argv, &arguments);
  printf("Firmware Manager for Qualcomm Modules\r\nVersion 0.3, Date 2009-02-23\r\n\r\n");
  StartWatchingLibraryCalls();
  run.lastStatus = OpenWwanLibrary(&binding, BindingMode::ConnectModule);
  if (run.lastStatus != 0) {
    // A failed open leaves nothing loaded, so nothing to release.
    printf("WWAN module is not answering at present.\r\n");
  } else {
    ReportLoadedFirmware(&run, &binding);
    CloseWwanLibrary(&binding);
  }
  run.lastStatus = OpenWwanLibrary(&binding, BindingMode::LibraryOnly);
  if (run.lastStatus != 0) {
    printf("Sorry, QCWWAN.dll is not answering also.\r\n");
  } else {
    ListImageStore(&run, &binding);
    RequestFirmwareOrGuide(&run, &binding, arguments);
  }
  CloseWwanLibrary(&binding);
  StopWatchingLibraryCalls();
  return run.lastStatus;
}
