#include <cstdio>

#include "firmware_console.h"
#include "modem_library.h"

uint32_t lastStatus;

uint32_t RunFirmwareConsole(int argc, char** argv) {
  lastStatus = 0;
  firmwareDescriptor = FirmwareDescriptor();
  printf("Firmware Manager for Qualcomm Modules\r\nVersion 0.3, Date 2009-02-23\r\n\r\n");
  ReportLoadedFirmware();
  lastStatus = OpenWwanLibrary(0);
  if (lastStatus != 0) {
    printf("Sorry, QCWWAN.dll is not answering also.\r\n");
  } else {
    ListImageStore();
    RequestFirmwareOrGuide(argc, argv);
  }
  CloseWwanLibrary();
  return lastStatus;
}
