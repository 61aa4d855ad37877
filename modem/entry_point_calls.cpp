#include "library_call.h"
#include "library_trace.h"
#include "modem_library.h"

#include <cstring>

// Each call is traced after it returns, with what it wrote into its buffers.
// A path handed to the library is a private copy (LendPath); the trace shows
// Kivmod's own, which is what was handed.

static bool LendPath(const char* path, char (&lent)[LENT_PATH_CAPACITY]) {
  size_t length = strlen(path);
  if (length >= LENT_PATH_CAPACITY) return false;
  memset(lent, 0, sizeof lent);
  memcpy(lent, path, length);
  return true;
}

// The five values a call gave, or, after a failure, a mark that there are
// none: the library may have left anything there.
static void TraceOutputValues(uint32_t status, const uint32_t* firmwareId,
                              const uint32_t* technology, const uint32_t* carrier,
                              const uint32_t* region, const uint32_t* gpsCapability) {
  if (status == 0) {
    TraceDescriptor(firmwareId, technology, carrier, region, gpsCapability);
  } else {
    TraceValuesNotTaken();
  }
}

uint32_t CallQCWWANGetConnectedDeviceID(uint32_t size, char* deviceId) {
  uint32_t status = CallLibraryEntry(modemEntryPoints.QCWWANGetConnectedDeviceID, size, deviceId);
  if (Tracing()) {
    TraceCall("QCWWANGetConnectedDeviceID");
    TraceNumber(size);
    TraceString(deviceId, size);
    TraceStatus(status);
  }
  return status;
}

static uint32_t CallWithoutArguments(const char* name, uint32_t(MODEM_LIBRARY_CALL* entry)(void)) {
  uint32_t status = CallLibraryEntry(entry);
  if (Tracing()) {
    TraceCall(name);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallQCWWANConnect(void) {
  return CallWithoutArguments("QCWWANConnect", modemEntryPoints.QCWWANConnect);
}

uint32_t CallQCWWANDisconnect(void) {
  return CallWithoutArguments("QCWWANDisconnect", modemEntryPoints.QCWWANDisconnect);
}

uint32_t CallUpgradeFirmwareA(uint32_t reserved, const char* path) {
  char lent[LENT_PATH_CAPACITY];
  uint32_t status = LendPath(path, lent)
                        ? CallLibraryEntry(modemEntryPoints.UpgradeFirmwareA, reserved, lent)
                        : STATUS_PATH_TOO_LONG;
  if (Tracing()) {
    TraceCall("UpgradeFirmwareA");
    TraceNumber(reserved);
    TraceString(path, SIZE_MAX);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallGetImageInfoA(const char* path, uint32_t* firmwareId, uint32_t* technology,
                           uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability) {
  char lent[LENT_PATH_CAPACITY];
  uint32_t status = LendPath(path, lent)
                        ? CallLibraryEntry(modemEntryPoints.GetImageInfoA, lent, firmwareId,
                                           technology, carrier, region, gpsCapability)
                        : STATUS_PATH_TOO_LONG;
  if (Tracing()) {
    TraceCall("GetImageInfoA");
    TraceString(path, SIZE_MAX);
    TraceOutputValues(status, firmwareId, technology, carrier, region, gpsCapability);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallGetFirmwareInfo(uint32_t* firmwareId, uint32_t* technology, uint32_t* carrier,
                             uint32_t* region, uint32_t* gpsCapability) {
  uint32_t status = CallLibraryEntry(modemEntryPoints.GetFirmwareInfo, firmwareId, technology,
                                     carrier, region, gpsCapability);
  if (Tracing()) {
    TraceCall("GetFirmwareInfo");
    TraceOutputValues(status, firmwareId, technology, carrier, region, gpsCapability);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallGetImageStoreA(uint32_t size, char* path) {
  uint32_t status = CallLibraryEntry(modemEntryPoints.GetImageStoreA, size, path);
  if (Tracing()) {
    TraceCall("GetImageStoreA");
    TraceNumber(size);
    TraceString(path, size);
    TraceStatus(status);
  }
  return status;
}
