// A stand-in for the vendor's QCWWAN.dll: the same sixteen exports, serving
// a simulated module described by the simulator's state file.
#include <cstring>
#include <type_traits>

#include "modem_library.h"
#include "sim_state.h"

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The 32-bit Windows simulator is built twice, as libraries of either
// calling convention are found in the field.
#ifdef SIM_CDECL
#define SIM_CALL __cdecl
#else
#define SIM_CALL QCWWAN_CALL
#endif

// The connection lives as long as the library stays loaded in one process.
static bool connected;
// Loaded at the start of each binding, so that a listing asks the disk once.
static SimState state;
static bool stateLoaded;

static bool ReloadState(void) {
  stateLoaded = LoadSimState(&state);
  return stateLoaded;
}

static bool CurrentState(void) { return stateLoaded || ReloadState(); }

static void WriteDescriptor(const SimDescriptor& descriptor, uint32_t* firmwareId,
                            uint32_t* technology, uint32_t* carrier, uint32_t* region,
                            uint32_t* gpsCapability) {
  *firmwareId = descriptor.values[0];
  *technology = descriptor.values[1];
  *carrier = descriptor.values[2];
  *region = descriptor.values[3];
  *gpsCapability = descriptor.values[4];
}

static bool ImageIn(const char* folder, SimDescriptor* descriptor) {
  if (state["image_source"] == "names") {
    *descriptor = SimDescriptor{{static_cast<uint32_t>(strlen(folder)), 1, 0, 0, 1}};
    return true;
  }
  return ReadImageDescriptor(folder, descriptor);
}

SIM_EXPORT uint32_t SIM_CALL QCWWANGetConnectedDeviceID(uint32_t size, char* deviceId) {
  if (!deviceId || size == 0) return SIM_STATUS_BAD_ARGUMENT;
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  if (!connected) return SIM_STATUS_NO_DEVICE;
  const std::string& id = state["device_id"];
  if (id.size() >= size) return SIM_STATUS_BAD_ARGUMENT;
  memcpy(deviceId, id.c_str(), id.size() + 1);
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL QCWWANConnect(void) {
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  if (state["attached"] != "1") return SIM_STATUS_NO_DEVICE;
  uint32_t refusal = SimNumber(state, "connect_status");
  if (refusal != 0) return refusal;
  connected = true;
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL QCWWANDisconnect(void) {
  if (!connected) return SIM_STATUS_NO_DEVICE;
  connected = false;
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL GetFirmwareInfo(uint32_t* firmwareId, uint32_t* technology,
                                             uint32_t* carrier, uint32_t* region,
                                             uint32_t* gpsCapability) {
  if (!firmwareId || !technology || !carrier || !region || !gpsCapability) {
    return SIM_STATUS_BAD_ARGUMENT;
  }
  if (!connected) return SIM_STATUS_NO_DEVICE;
  SimDescriptor loaded;
  if (!CurrentState() || !ParseDescriptor(state["firmware"], &loaded)) return SIM_STATUS_STATE_FILE;
  // A careless library may leave values behind even when it reports a failure.
  WriteDescriptor(loaded, firmwareId, technology, carrier, region, gpsCapability);
  return SimNumber(state, "firmware_status");
}

SIM_EXPORT uint32_t SIM_CALL GetImageStoreA(uint32_t size, char* path) {
  if (!path) return SIM_STATUS_BAD_ARGUMENT;
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  uint32_t refusal = SimNumber(state, "store_status");
  if (refusal != 0) return refusal;
  const std::string& store = state["store"];
  if (store.empty()) return SIM_STATUS_NO_STORE;
  if (state["store_unterminated"] == "1") {
    // A careless library: as much of the path as fits, and no terminator.
    memcpy(path, store.c_str(), store.size() < size ? store.size() : size);
    return 0;
  }
  if (store.size() >= size) return SIM_STATUS_BAD_ARGUMENT;
  memcpy(path, store.c_str(), store.size() + 1);
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL GetImageInfoA(char* path, uint32_t* firmwareId, uint32_t* technology,
                                           uint32_t* carrier, uint32_t* region,
                                           uint32_t* gpsCapability) {
  if (!path || !firmwareId || !technology || !carrier || !region || !gpsCapability) {
    return SIM_STATUS_BAD_ARGUMENT;
  }
  if (!CurrentState()) return SIM_STATUS_STATE_FILE;
  SimDescriptor image;
  if (!ImageIn(path, &image)) return SIM_STATUS_INVALID_IMAGE;
  WriteDescriptor(image, firmwareId, technology, carrier, region, gpsCapability);
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL UpgradeFirmwareA(uint32_t, char* path) {
  if (!path) return SIM_STATUS_BAD_ARGUMENT;
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  uint32_t refusal = SimNumber(state, "upgrade_status");
  if (refusal != 0) return refusal;
  SimDescriptor image;
  if (!ImageIn(path, &image)) return SIM_STATUS_INVALID_IMAGE;
  if (state["pending"] == path) return SIM_STATUS_ALREADY_PENDING;
  state["pending"] = path;
  state["pending_firmware"] = FormatDescriptor(image);
  return SaveSimState(state) ? 0 : SIM_STATUS_STATE_FILE;
}

// Exported because every QCWWAN.dll has them; the simulated module serves none.
#define SIM_UNSERVED_ENTRY(name) SIM_UNSERVED_ENTRY_AS(SIM_EXPORT, name)
#define SIM_UNSERVED_ENTRY_AS(linkage, name) \
  linkage uint32_t SIM_CALL name(void) { return SIM_STATUS_NOT_SUPPORTED; }
SIM_UNSERVED_ENTRY(GetServingNetwork)
SIM_UNSERVED_ENTRY(GetServingNetworkCapabilities)
SIM_UNSERVED_ENTRY(GetSignalStrength)
SIM_UNSERVED_ENTRY(SetNetworkPreference)
SIM_UNSERVED_ENTRY(GetSMSList)
SIM_UNSERVED_ENTRY(GetSMS)
SIM_UNSERVED_ENTRY(DeleteSMS)
#ifdef SIM_WITHOUT_SENDSMS  // the broken variant the binding must refuse keeps it private
SIM_UNSERVED_ENTRY_AS(extern "C", SendSMS)
#else
SIM_UNSERVED_ENTRY(SendSMS)
#endif
SIM_UNSERVED_ENTRY(GetFirmwareIDA)

// Every export must take the parameters Kivmod passes it.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SIM_CHECK_ENTRY_TYPE(name, parameters)                        \
  typedef uint32_t(SIM_CALL* name##SimEntry) parameters;              \
  static_assert(std::is_same<decltype(&name), name##SimEntry>::value, \
                #name " does not take the parameters Kivmod passes it");
// NOLINTEND(bugprone-macro-parentheses)
MODEM_ENTRY_POINTS(SIM_CHECK_ENTRY_TYPE)
