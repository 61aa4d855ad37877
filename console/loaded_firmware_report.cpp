#include <cstdio>

#include "firmware_console.h"
#include "modem_library.h"

FirmwareDescriptor firmwareDescriptor;

void PrintFirmwareDescriptor(void) {
  printf("ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu\r\n",
         static_cast<unsigned long>(firmwareDescriptor.firmwareId),
         static_cast<unsigned long>(firmwareDescriptor.technology),
         static_cast<unsigned long>(firmwareDescriptor.carrier),
         static_cast<unsigned long>(firmwareDescriptor.region),
         static_cast<unsigned long>(firmwareDescriptor.gpsCapability));
}

void ReportLoadedFirmware(void) {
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
