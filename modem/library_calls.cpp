#include "library_call.h"
#include "modem_library.h"

uint32_t CallQCWWANGetConnectedDeviceID(uint32_t size, char* deviceId) {
  return CallLibraryEntry(modemEntryPoints.QCWWANGetConnectedDeviceID, size, deviceId);
}

uint32_t CallQCWWANConnect(void) { return CallLibraryEntry(modemEntryPoints.QCWWANConnect); }

uint32_t CallQCWWANDisconnect(void) { return CallLibraryEntry(modemEntryPoints.QCWWANDisconnect); }

uint32_t CallUpgradeFirmwareA(uint32_t reserved, char* path) {
  return CallLibraryEntry(modemEntryPoints.UpgradeFirmwareA, reserved, path);
}

uint32_t CallGetImageInfoA(char* path, uint32_t* firmwareId, uint32_t* technology,
                           uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability) {
  return CallLibraryEntry(modemEntryPoints.GetImageInfoA, path, firmwareId, technology, carrier,
                          region, gpsCapability);
}

uint32_t CallGetFirmwareInfo(uint32_t* firmwareId, uint32_t* technology, uint32_t* carrier,
                             uint32_t* region, uint32_t* gpsCapability) {
  return CallLibraryEntry(modemEntryPoints.GetFirmwareInfo, firmwareId, technology, carrier, region,
                          gpsCapability);
}

uint32_t CallGetImageStoreA(uint32_t size, char* path) {
  return CallLibraryEntry(modemEntryPoints.GetImageStoreA, size, path);
}
