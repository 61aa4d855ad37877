// A stand-in for the vendor's QCWWAN.dll: the same sixteen exports, serving
// a simulated module described by the simulator's state file.
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "modem_library.h"
#include "sim_state.h"

#ifdef _WIN32
#include <windows.h>
#define SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#include <unistd.h>
#endif

// The 32-bit Windows simulator is built twice, as libraries of either
// calling convention are found in the field.
#ifdef SIM_CDECL
#define SIM_CALL __cdecl
#else
#define SIM_CALL MODEM_LIBRARY_CALL
#endif

// Holds the id of the process once the library has explained a state problem there.
static const char explainedVariable[] = "QCWWAN_SIM_EXPLAINED_IN";

// The connection lives as long as the library stays loaded in one process.
static bool connected;
// Loaded at the start of each binding, so that a listing asks the disk once.
static SimModule module;
static bool stateLoaded;

static bool AlreadyExplained(void) {
#ifdef _WIN32
  std::string process = std::to_string(GetCurrentProcessId());
  char noted[32] = "";
  DWORD length = GetEnvironmentVariableA(explainedVariable, noted, sizeof noted);
  if (length > 0 && length < sizeof noted && process == noted) return true;
  SetEnvironmentVariableA(explainedVariable, process.c_str());
#else
  std::string process = std::to_string(getpid());
  const char* noted = getenv(explainedVariable);
  if (noted && process == noted) return true;
  setenv(explainedVariable, process.c_str(), 1);
#endif
  return false;
}

// A person running Kivmod against a module that has no state learns why
// once, not at every call: the line is written once per process, however
// often the library is loaded, so the process's environment remembers it.
static void Explain(const std::string& problem) {
  if (AlreadyExplained()) return;
  fprintf(stderr, "qcwwan-sim: %s\n", problem.c_str());
  fflush(stderr);
}

#ifdef _WIN32
static std::string Utf8(const std::wstring& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

// A path the library was given, in the ANSI code page, as the record shows
// it: in UTF-8, and where it names a folder by another name (an 8.3 short
// name), followed by " -> " and the folder's long path, which says which
// folder the library was asked about.
static std::string RecordedPath(const char* path) {
  int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 0) return path;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  std::string recorded = Utf8(wide);
  std::wstring longPath(32768, L'\0');
  DWORD longLength = GetLongPathNameW(wide.c_str(), &longPath[0], 32768);
  if (longLength > 0 && longLength < 32768) {
    longPath.resize(longLength);
    if (longPath != wide) recorded += " -> " + Utf8(longPath);
  }
  return recorded;
}
#else
// Names are bytes here, and a path names its folder by the folder's own name.
static std::string RecordedPath(const char* path) { return path; }
#endif

// With QCWWAN_SIM_RECORD naming a file, every call into the library is
// appended to it, a line each: the entry point, then the path it was given
// (see RecordedPath). Tests read it to see what Kivmod asked of the library,
// and that it asked nothing at all when it must not.
static void Record(const char* entryPoint, const char* path = nullptr) {
  const char* record = getenv("QCWWAN_SIM_RECORD");
  if (!record || !record[0]) return;
  FILE* file = fopen(SimFilePath(record).c_str(), "ab");
  if (!file) return;
  if (path) {
    fprintf(file, "%s %s\n", entryPoint, RecordedPath(path).c_str());
  } else {
    fprintf(file, "%s\n", entryPoint);
  }
  fclose(file);
}

static bool ReloadState(void) {
  SimStateLock lock(SimStateLock::Shared);
  std::string problem;
  stateLoaded = ReadSimState(&module, &problem);
  if (!stateLoaded) Explain(problem);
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
  if (module.imageSource == SIM_IMAGES_FROM_NAMES) {
    *descriptor = SimDescriptor{{static_cast<uint32_t>(strlen(folder)), 1, 0, 0, 1}};
    return true;
  }
  return ReadImageDescriptor(folder, descriptor);
}

SIM_EXPORT uint32_t SIM_CALL QCWWANGetConnectedDeviceID(uint32_t size, char* deviceId) {
  Record("QCWWANGetConnectedDeviceID");
  if (!deviceId || size == 0) return SIM_STATUS_BAD_ARGUMENT;
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  if (!connected) return SIM_STATUS_NO_DEVICE;
  const std::string& id = module.deviceId;
  if (id.size() >= size) return SIM_STATUS_BAD_ARGUMENT;
  memcpy(deviceId, id.c_str(), id.size() + 1);
  return 0;
}

#ifdef SIM_WITH_COMPANION
extern "C" __declspec(dllimport) int QcCompanionReady(void);
#endif

SIM_EXPORT uint32_t SIM_CALL QCWWANConnect(void) {
  Record("QCWWANConnect");
#ifdef SIM_WITH_COMPANION
  if (!QcCompanionReady()) return SIM_STATUS_NOT_SUPPORTED;
#endif
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  if (!module.attached) return SIM_STATUS_NO_DEVICE;
  if (module.connectStatus.value != 0) return module.connectStatus.value;
  connected = true;
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL QCWWANDisconnect(void) {
  Record("QCWWANDisconnect");
  if (!connected) return SIM_STATUS_NO_DEVICE;
  connected = false;
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL GetFirmwareInfo(uint32_t* firmwareId, uint32_t* technology,
                                             uint32_t* carrier, uint32_t* region,
                                             uint32_t* gpsCapability) {
  Record("GetFirmwareInfo");
  if (!firmwareId || !technology || !carrier || !region || !gpsCapability) {
    return SIM_STATUS_BAD_ARGUMENT;
  }
  if (!connected) return SIM_STATUS_NO_DEVICE;
  if (!CurrentState()) return SIM_STATUS_STATE_FILE;
  // A careless library may leave values behind even when it reports a failure.
  WriteDescriptor(module.firmware.value, firmwareId, technology, carrier, region, gpsCapability);
  return module.firmwareStatus.value;
}

SIM_EXPORT uint32_t SIM_CALL GetImageStoreA(uint32_t size, char* path) {
  Record("GetImageStoreA");
  if (!path) return SIM_STATUS_BAD_ARGUMENT;
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  if (module.storeStatus.value != 0) return module.storeStatus.value;
  const std::string& store = module.store;
  if (store.empty()) return SIM_STATUS_NO_STORE;
  if (module.storeUnterminated) {
    // A careless library: the whole buffer filled, as much of the path as
    // fits and then bytes that no Windows path holds, and no terminator.
    size_t copied = store.size() < size ? store.size() : size;
    memcpy(path, store.c_str(), copied);
    memset(path + copied, '?', size - copied);
    return 0;
  }
  if (store.size() >= size) return SIM_STATUS_BAD_ARGUMENT;
  memcpy(path, store.c_str(), store.size() + 1);
  return 0;
}

// A careless library may treat a path it was lent as its own once it has
// used it: tokenize it in place, or write over its terminator.
static void LeaveLentPath(char* path) {
  if (!path || !stateLoaded) return;
  if (module.lentPaths == SIM_LENT_SPLIT) {
    for (char* c = path; *c; ++c) {
      if (*c == '\\') *c = '\0';
    }
  } else if (module.lentPaths == SIM_LENT_FILLED) {
    memset(path, 'S', SIM_LENT_PATH_CAPACITY);
  }
}

static uint32_t DescribeImage(const char* path, uint32_t* firmwareId, uint32_t* technology,
                              uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability) {
  if (!path || !firmwareId || !technology || !carrier || !region || !gpsCapability) {
    return SIM_STATUS_BAD_ARGUMENT;
  }
  if (!CurrentState()) return SIM_STATUS_STATE_FILE;
  SimDescriptor image;
  if (!ImageIn(path, &image)) return SIM_STATUS_INVALID_IMAGE;
  if (module.imageInfoUnwritten) return 0;
  WriteDescriptor(image, firmwareId, technology, carrier, region, gpsCapability);
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL GetImageInfoA(char* path, uint32_t* firmwareId, uint32_t* technology,
                                           uint32_t* carrier, uint32_t* region,
                                           uint32_t* gpsCapability) {
  Record("GetImageInfoA", path);
  uint32_t status = DescribeImage(path, firmwareId, technology, carrier, region, gpsCapability);
  LeaveLentPath(path);
  return status;
}

// A change of the state: read, changed and written back under the exclusive
// lock, so that a concurrent qcwwan-sim set is neither lost nor loses this.
static uint32_t MakePending(const char* path) {
  if (!path) return SIM_STATUS_BAD_ARGUMENT;
  SimStateLock lock(SimStateLock::Exclusive);
  std::string problem = lock.Problem();
  stateLoaded = problem.empty() && ReadSimState(&module, &problem);
  if (!stateLoaded) {
    Explain(problem);
    return SIM_STATUS_STATE_FILE;
  }
  if (module.upgradeStatus.value != 0) return module.upgradeStatus.value;
  SimDescriptor image;
  if (!ImageIn(path, &image)) return SIM_STATUS_INVALID_IMAGE;
  if (module.pending == path) return SIM_STATUS_ALREADY_PENDING;
  // A folder name the state file cannot hold (a line break in it) is refused.
  if (!SetSimSetting(&module, "pending", path, &problem)) return SIM_STATUS_BAD_ARGUMENT;
  SetSimSetting(&module, "pending_firmware", FormatDescriptor(image), &problem);
  if (WriteSimState(module, &problem)) return 0;
  Explain(problem);
  return SIM_STATUS_STATE_FILE;
}

SIM_EXPORT uint32_t SIM_CALL UpgradeFirmwareA(uint32_t, char* path) {
  Record("UpgradeFirmwareA", path);
  uint32_t status = MakePending(path);
  LeaveLentPath(path);
  return status;
}

// Exported because every QCWWAN.dll has them; the simulated module serves none.
#define SIM_UNSERVED_ENTRY(name) SIM_UNSERVED_ENTRY_AS(SIM_EXPORT, name)
#define SIM_UNSERVED_ENTRY_AS(linkage, name) \
  linkage uint32_t SIM_CALL name(void) {     \
    Record(#name);                           \
    return SIM_STATUS_NOT_SUPPORTED;         \
  }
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
