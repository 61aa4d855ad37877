// The modem library, the vendor's QCWWAN.dll: its entry points
// (ModemEntryPoints) and the one binding a run makes to it. The library's
// own API calls itself the WWAN API, hence OpenWwanLibrary and
// CloseWwanLibrary; every other name here says "modem library".
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding_diagnostics.h"
#include "kivmod_statuses.h"
#include "library_call.h"
#include "library_identity.h"
#include "library_trace.h"
#include "modem_entry_points.h"
#include "platform.h"

// The modem library's calling convention: that of every library Kivmod
// loads, which library_call.h keeps.
#define MODEM_LIBRARY_CALL LIBRARY_ENTRY_CALL

constexpr uint32_t DEVICE_ID_CAPACITY = 400;

// A path is lent to the library in a fresh buffer of this size, made for the
// one call: the library may write anywhere in it (tokenize the path in place,
// overwrite its terminator), and none of that reaches Kivmod's own copy.
constexpr size_t LENT_PATH_CAPACITY = 410;
// A path that does not fit is refused with STATUS_PATH_TOO_LONG, never cut,
// since a cut path names another folder.

// `parameters` is a parameter list, which takes no parentheses of its own.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define MODEM_DECLARE_ENTRY_TYPE(name, parameters) \
  typedef uint32_t(MODEM_LIBRARY_CALL* name##Entry) parameters;
// NOLINTEND(bugprone-macro-parentheses)
MODEM_ENTRY_POINTS(MODEM_DECLARE_ENTRY_TYPE)
#undef MODEM_DECLARE_ENTRY_TYPE

struct ModemEntryPoints {
#define MODEM_DECLARE_ENTRY_SLOT(name, parameters) name##Entry name;
  MODEM_ENTRY_POINTS(MODEM_DECLARE_ENTRY_SLOT)
#undef MODEM_DECLARE_ENTRY_SLOT
};

// The binding of one run: everything the binding operations and the seven
// calls keep between them. The driver owns it for the whole run, zeroed at
// the start, binds and releases the library through it twice, and hands it
// to every phase that calls the library, as it hands them the run's own
// state. Beside it are kept only what outlives a binding or must be reached
// without one: the record the fault handlers read (library_watch.h), the
// memory lent to the library (library_lending.h) and the waiting notices'
// timer (library_call_watch.h).
struct ModemBinding {
  // Null while no library is loaded.
  HMODULE library;
  // Filled by a successful OpenWwanLibrary; valid while the library is loaded.
  ModemEntryPoints entryPoints;
  // Where the connected device's identifier is asked for as the library is
  // released, whether it was, and the status it was answered with: kept
  // until the next release, for the JSON document.
  char DeviceIdBuffer[DEVICE_ID_CAPACITY];
  bool deviceIdAsked;
  uint32_t deviceIdStatus;
  // The file the library came from, for the trace and the JSON document;
  // kept once the library is unloaded, empty until one was loaded.
  char libraryFile[4096];
  // Which library that file is (its version and width), read as it loaded;
  // kept as the file is.
  LibraryIdentity identity;
  // The library's folder, searched for the plain names it loads while it is
  // loaded (AddLibraryFolderToSearch); null when none was added.
  void* libraryFolderInSearch;
  // What standard error has to say about binding, and has said once a run.
  BindingExplanations explanations;
  LibraryTrace trace;
};

// What a binding is for: the loaded firmware's report needs the module
// connected; the listing and a request need the library alone.
enum class BindingMode { LibraryOnly, ConnectModule };

// Loads QCWWAN.dll, resolves every entry point and, for ConnectModule,
// connects to the module. 0 on success, STATUS_LIBRARY_UNAVAILABLE when the
// library or an entry point is missing, else the status of the connect.
// Anything but 0 leaves the library unloaded. Nothing goes to standard
// output; why an open failed goes to standard error, once per run.
// `binding` holds no library: a run releases each binding before it makes
// the next.
uint32_t OpenWwanLibrary(ModemBinding* binding, BindingMode mode);

// Disconnects a connected module and unloads the library. Returns the
// disconnect's status when one was made, else 0.
uint32_t CloseWwanLibrary(ModemBinding* binding);

// The seven entry points Kivmod calls, each through CallLibraryEntry. Valid
// only while `binding` holds the library. A path is only lent: the library
// gets a private copy, so `path` is the same after the call. What the
// library writes goes into buffers lent for the one call, each before a
// guard page (library_lending.h), and is copied out into the caller's.
uint32_t CallQCWWANGetConnectedDeviceID(ModemBinding* binding, uint32_t size, char* deviceId);
uint32_t CallQCWWANConnect(ModemBinding* binding);
uint32_t CallQCWWANDisconnect(ModemBinding* binding);
uint32_t CallUpgradeFirmwareA(ModemBinding* binding, uint32_t reserved, const char* path);
uint32_t CallGetImageInfoA(ModemBinding* binding, const char* path, uint32_t* firmwareId,
                           uint32_t* technology, uint32_t* carrier, uint32_t* region,
                           uint32_t* gpsCapability);
uint32_t CallGetFirmwareInfo(ModemBinding* binding, uint32_t* firmwareId, uint32_t* technology,
                             uint32_t* carrier, uint32_t* region, uint32_t* gpsCapability);
uint32_t CallGetImageStoreA(ModemBinding* binding, uint32_t size, char* path);
