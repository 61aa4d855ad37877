#include <cstring>

#include "library_call.h"
#include "library_call_watch.h"
#include "library_lending.h"
#include "library_trace.h"
#include "modem_library.h"

// Each call is traced before it is made, with what it is handed, so that a
// call that never returns is the last line of the trace; and after it
// returns, with what it wrote and its status. Whatever the library writes
// goes into buffers lent for the one call (library_lending.h), and Kivmod
// copies out what it asked for. The trace shows Kivmod's own copies.

template <typename Entry, typename... Arguments>
static uint32_t WatchedCall(const char* name, Entry entry, Arguments... arguments) {
  EnterLibraryCall(name);
  uint32_t status = CallLibraryEntry(entry, arguments...);
  LeaveLibraryCall();
  return status;
}

// A private copy of `path` for the library, or null when it does not fit.
static char* LendPath(const char* path) {
  size_t length = strlen(path);
  if (length >= LENT_PATH_CAPACITY) return nullptr;
  char* lent = LendBuffer(LentBuffer::Path, LENT_PATH_CAPACITY);
  memcpy(lent, path, length + 1);
  return lent;
}

static uint32_t LentSize(uint32_t size) {
  return size < LARGEST_LENT_BUFFER ? size : static_cast<uint32_t>(LARGEST_LENT_BUFFER);
}

static void TakeValues(const char* values, uint32_t* firmwareId, uint32_t* technology,
                       uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability) {
  uint32_t* taken[LENT_VALUE_COUNT] = {firmwareId, technology, carrier, region, gpsCapability};
  for (size_t i = 0; i < LENT_VALUE_COUNT; ++i) *taken[i] = TakeLentValue(values, i);
}

// The five values a call gave, or, after a failure, a mark that there are
// none: the library may have left anything there.
static void TraceOutputValues(LibraryTrace* trace, uint32_t status, const uint32_t* firmwareId,
                              const uint32_t* technology, const uint32_t* carrier,
                              const uint32_t* region, const uint32_t* gpsCapability) {
  if (status == 0) {
    TraceDescriptor(trace, firmwareId, technology, carrier, region, gpsCapability);
  } else {
    TraceValuesNotTaken(trace);
  }
}

// The two calls that fill a buffer of the size they are handed: the
// device's identifier and the store's path. All of the lent buffer,
// terminated or not, is copied out for the caller to judge.
static uint32_t CallFillingBuffer(LibraryTrace* trace, const char* name,
                                  uint32_t(MODEM_LIBRARY_CALL* entry)(uint32_t, char*),
                                  LentBuffer kind, uint32_t size, char* buffer) {
  uint32_t lentSize = LentSize(size);
  char* lent = LendBuffer(kind, lentSize);
  if (Tracing(trace)) {
    TraceCalling(trace, name);
    TraceNumber(trace, lentSize);
    TraceOutputsToCome(trace);
    TraceCallingDone();
  }
  uint32_t status = WatchedCall(name, entry, lentSize, lent);
  memcpy(buffer, lent, lentSize);
  if (Tracing(trace)) {
    TraceCall(trace, name);
    TraceNumber(trace, lentSize);
    TraceString(trace, buffer, lentSize);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallQCWWANGetConnectedDeviceID(ModemBinding* binding, uint32_t size, char* deviceId) {
  return CallFillingBuffer(&binding->trace, "QCWWANGetConnectedDeviceID",
                           binding->entryPoints.QCWWANGetConnectedDeviceID, LentBuffer::DeviceId,
                           size, deviceId);
}

static uint32_t CallWithoutArguments(LibraryTrace* trace, const char* name,
                                     uint32_t(MODEM_LIBRARY_CALL* entry)(void)) {
  if (Tracing(trace)) {
    TraceCalling(trace, name);
    TraceCallingDone();
  }
  uint32_t status = WatchedCall(name, entry);
  if (Tracing(trace)) {
    TraceCall(trace, name);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallQCWWANConnect(ModemBinding* binding) {
  return CallWithoutArguments(&binding->trace, "QCWWANConnect", binding->entryPoints.QCWWANConnect);
}

uint32_t CallQCWWANDisconnect(ModemBinding* binding) {
  return CallWithoutArguments(&binding->trace, "QCWWANDisconnect",
                              binding->entryPoints.QCWWANDisconnect);
}

uint32_t CallUpgradeFirmwareA(ModemBinding* binding, uint32_t reserved, const char* path) {
  LibraryTrace* trace = &binding->trace;
  char* lent = LendPath(path);
  uint32_t status = STATUS_PATH_TOO_LONG;
  if (lent) {
    if (Tracing(trace)) {
      TraceCalling(trace, "UpgradeFirmwareA");
      TraceNumber(trace, reserved);
      TraceString(trace, path, SIZE_MAX);
      TraceCallingDone();
    }
    status = WatchedCall("UpgradeFirmwareA", binding->entryPoints.UpgradeFirmwareA, reserved, lent);
  }
  if (Tracing(trace)) {
    TraceCall(trace, "UpgradeFirmwareA");
    TraceNumber(trace, reserved);
    TraceString(trace, path, SIZE_MAX);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallGetImageInfoA(ModemBinding* binding, const char* path, uint32_t* firmwareId,
                           uint32_t* technology, uint32_t* carrier, uint32_t* region,
                           uint32_t* gpsCapability) {
  LibraryTrace* trace = &binding->trace;
  char* lent = LendPath(path);
  uint32_t status = STATUS_PATH_TOO_LONG;
  if (lent) {
    char* values = LendValues();
    if (Tracing(trace)) {
      TraceCalling(trace, "GetImageInfoA");
      TraceString(trace, path, SIZE_MAX);
      TraceOutputsToCome(trace);
      TraceCallingDone();
    }
    status = WatchedCall("GetImageInfoA", binding->entryPoints.GetImageInfoA, lent,
                         LentValue(values, 0), LentValue(values, 1), LentValue(values, 2),
                         LentValue(values, 3), LentValue(values, 4));
    TakeValues(values, firmwareId, technology, carrier, region, gpsCapability);
  }
  if (Tracing(trace)) {
    TraceCall(trace, "GetImageInfoA");
    TraceString(trace, path, SIZE_MAX);
    TraceOutputValues(trace, status, firmwareId, technology, carrier, region, gpsCapability);
    TraceStatus(status);
  }
  return status;
}

uint32_t CallGetFirmwareInfo(ModemBinding* binding, uint32_t* firmwareId, uint32_t* technology,
                             uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability) {
  LibraryTrace* trace = &binding->trace;
  char* values = LendValues();
  if (Tracing(trace)) {
    TraceCalling(trace, "GetFirmwareInfo");
    TraceOutputsToCome(trace);
    TraceCallingDone();
  }
  uint32_t status = WatchedCall("GetFirmwareInfo", binding->entryPoints.GetFirmwareInfo,
                                LentValue(values, 0), LentValue(values, 1), LentValue(values, 2),
                                LentValue(values, 3), LentValue(values, 4));
  TakeValues(values, firmwareId, technology, carrier, region, gpsCapability);
  if (Tracing(trace)) {
    TraceCall(trace, "GetFirmwareInfo");
    TraceOutputValues(trace, status, firmwareId, technology, carrier, region, gpsCapability);
    TraceStatus(status);
  }
  return status;
}

// The library writes the store's path into a buffer of its own.
uint32_t CallGetImageStoreA(ModemBinding* binding, uint32_t size, char* path) {
  return CallFillingBuffer(&binding->trace, "GetImageStoreA", binding->entryPoints.GetImageStoreA,
                           LentBuffer::StorePath, size, path);
}
