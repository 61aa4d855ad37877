#include "modem_library.h"

ModemEntryPoints modemEntryPoints;

static HMODULE libraryHandle;
static char DeviceIdBuffer[DEVICE_ID_CAPACITY];

static const char* const libraryLocations[] = {
    "QCWWAN.dll",
    "C:\\Program Files\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
};

static bool DeviceCountsAsConnected(void) {
  DeviceIdBuffer[0] = '\0';
  uint32_t status = CallQCWWANGetConnectedDeviceID(DEVICE_ID_CAPACITY, DeviceIdBuffer);
  DeviceIdBuffer[DEVICE_ID_CAPACITY - 1] = '\0';  // the library may fill it to the brim
  return status == 0 && DeviceIdBuffer[0] != '\0';
}

static void LoadFromKnownLocations(void) {
  for (const char* location : libraryLocations) {
    libraryHandle = LoadLibraryA(location);
    if (libraryHandle) return;
  }
}

// The detour through void(*)(void) is the portable way to change a function
// pointer's type without the compiler objecting.
template <typename Entry>
static bool ResolveEntry(Entry* slot, const char* name) {
  typedef void (*AnyFunction)(void);
  *slot =
      reinterpret_cast<Entry>(reinterpret_cast<AnyFunction>(GetProcAddress(libraryHandle, name)));
  return *slot != nullptr;
}

static bool ResolveEntryPoints(void) {
#define MODEM_RESOLVE_ENTRY(name, parameters) \
  if (!ResolveEntry(&modemEntryPoints.name, #name)) return false;
  MODEM_ENTRY_POINTS(MODEM_RESOLVE_ENTRY)
#undef MODEM_RESOLVE_ENTRY
  return true;
}

static void UnloadLibrary(void) {
  FreeLibrary(libraryHandle);
  libraryHandle = nullptr;
}

uint32_t OpenWwanLibrary(int connect) {
  if (libraryHandle && modemEntryPoints.QCWWANGetConnectedDeviceID && DeviceCountsAsConnected()) {
    return 0;
  }
  uint32_t status = STATUS_LIBRARY_UNAVAILABLE;
  if (!libraryHandle) LoadFromKnownLocations();
  if (libraryHandle && ResolveEntryPoints()) {
    status = 0;
    if (connect) status = CallQCWWANConnect();
  }
  if (status == 0) return 0;
  if (libraryHandle) {
    // A connect that failed half way may still hold the module; 999 means
    // the library itself is not usable, so it is not asked again.
    if (status != STATUS_LIBRARY_UNAVAILABLE) CallQCWWANDisconnect();
    UnloadLibrary();
  }
  return status;
}

uint32_t CloseWwanLibrary(void) {
  if (!libraryHandle) return 0;
  uint32_t status = 0;
  if (modemEntryPoints.QCWWANGetConnectedDeviceID && modemEntryPoints.QCWWANDisconnect &&
      DeviceCountsAsConnected()) {
    status = CallQCWWANDisconnect();
  }
  UnloadLibrary();
  return status;
}
