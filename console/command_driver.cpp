#include <cstdio>

#include "firmware_console.h"
#include "modem_library.h"

uint32_t lastStatus;
FirmwareDescriptor firmwareDescriptor;

void PrintFirmwareDescriptor(void) {
  printf("ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu\r\n",
         static_cast<unsigned long>(firmwareDescriptor.firmwareId),
         static_cast<unsigned long>(firmwareDescriptor.technology),
         static_cast<unsigned long>(firmwareDescriptor.carrier),
         static_cast<unsigned long>(firmwareDescriptor.region),
         static_cast<unsigned long>(firmwareDescriptor.gpsCapability));
}

static void ReportLoadedFirmware(void) {
  lastStatus = OpenWwanLibrary(1);
  if (lastStatus != 0) {
    printf("WWAN module is not answering at present.\r\n");
    return;
  }
  FirmwareDescriptor& d = firmwareDescriptor;
  lastStatus =
      CallGetFirmwareInfo(&d.firmwareId, &d.technology, &d.carrier, &d.region, &d.gpsCapability);
  // A query that failed may have written part of the values; show none of them.
  if (lastStatus != 0) d = FirmwareDescriptor();
  printf("Firmware currently loaded in WWAN module\r\n    ");
  PrintFirmwareDescriptor();
  CloseWwanLibrary();
}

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
