#include <cstdint>
#include <cstring>

#include "console_explanations.h"
#include "firmware_console.h"
#include "json_document.h"
#include "modem_library.h"
#include "standard_output.h"

// `value` in decimal, ending just before `end`; returns where it begins.
static char* DecimalBefore(char* end, uint32_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// "ID=%lu Tech=%lu Carr=%lu Rgn=%lu GPS=%lu\r\n", composed by hand: a
// listing prints one for each entry, and the C library's formatting would
// be most of its time. Composed from the end, each number before its label.
void PrintFirmwareDescriptor(const FirmwareDescriptor& descriptor) {
  const uint32_t values[] = {descriptor.firmwareId, descriptor.technology, descriptor.carrier,
                             descriptor.region, descriptor.gpsCapability};
  static const char* const LABELS[] = {"ID=", " Tech=", " Carr=", " Rgn=", " GPS="};
  // The labels, the line end and ten digits for each number.
  char line[sizeof "ID= Tech= Carr= Rgn= GPS=\r\n" + size_t{5} * 10];
  char* end = line + sizeof line;
  char* start = end - 2;
  start[0] = '\r';
  start[1] = '\n';
  for (int i = 4; i >= 0; --i) {
    start = DecimalBefore(start, values[i]);
    size_t labelLength = strlen(LABELS[i]);
    start -= labelLength;
    memcpy(start, LABELS[i], labelLength);
  }
  WriteOutput(start, static_cast<size_t>(end - start));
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
  WriteOutputText("Firmware currently loaded in WWAN module\r\n    ");
  PrintFirmwareDescriptor(d);
}
