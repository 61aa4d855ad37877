#include <cstdio>

#include "console_explanations.h"
#include "firmware_console.h"
#include "json_document.h"
#include "modem_library.h"

void PrintFirmwareDescriptor(const FirmwareDescriptor& descriptor) {
  printf("ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu\r\n",
         static_cast<unsigned long>(descriptor.firmwareId),
         static_cast<unsigned long>(descriptor.technology),
         static_cast<unsigned long>(descriptor.carrier),
         static_cast<unsigned long>(descriptor.region),
         static_cast<unsigned long>(descriptor.gpsCapability));
}

void ReportLoadedFirmware(RunState* run, ModemBinding* binding) {
  FirmwareDescriptor& d = run->firmwareDescriptor;
  run->lastStatus = CallGetFirmwareInfo(binding, &d.firmwareId, &d.technology, &d.carrier,
                                        &d.region, &d.gpsCapability);
  // A query that failed may have written part of the values; show none of
  // them, and tell a person that the zeros are no firmware.
  if (run->lastStatus != 0) {
    d = FirmwareDescriptor();
    ExplainFailedFirmwareQuery(run->lastStatus);
  }
  // A failed query gives a JSON document no firmware at all.
  WriteJsonLoaded(run->document, run->lastStatus, run->lastStatus == 0 ? &d : nullptr);
  if (run->document) return;
  printf("Firmware currently loaded in WWAN module\r\n    ");
  PrintFirmwareDescriptor(d);
}
