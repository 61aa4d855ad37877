#include <cstdio>

#include "firmware_console.h"
#include "modem_library.h"

uint32_t RunFirmwareConsole(int argc, char** argv) {
  RunState run = {};
  ModemBinding binding = {};
  CommandArguments arguments;
  ReadCommandArguments(argc, argv, &arguments);
  printf("Firmware Manager for Qualcomm Modules\r\nVersion 0.3, Date 2009-02-23\r\n\r\n");
  ReportLoadedFirmware(&run, &binding);
  run.lastStatus = OpenWwanLibrary(&binding, BindingMode::LibraryOnly);
  if (run.lastStatus != 0) {
    printf("Sorry, QCWWAN.dll is not answering also.\r\n");
  } else {
    ListImageStore(&run, &binding);
    RequestFirmwareOrGuide(&run, &binding, arguments);
  }
  CloseWwanLibrary(&binding);
  return run.lastStatus;
}
