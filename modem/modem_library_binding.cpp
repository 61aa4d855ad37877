#include <cassert>
#include <cstdio>
#include <cstring>

#include "binding_diagnostics.h"
#include "library_call_watch.h"
#include "library_search.h"
#include "library_trace.h"
#include "loaded_modules.h"
#include "modem_library.h"

// The connection manager that installs the library is 32-bit software, and on
// 64-bit Windows its installer puts it under "Program Files (x86)": the third
// location, tried only when the first two have nothing to load.
static const char* const LIBRARY_LOCATIONS[] = {
    "QCWWAN.dll",
    "C:\\Program Files\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
    "C:\\Program Files (x86)\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
};

static bool DeviceCountsAsConnected(ModemBinding* binding) {
  char* deviceId = binding->DeviceIdBuffer;
  deviceId[0] = '\0';
  uint32_t status = CallQCWWANGetConnectedDeviceID(binding, DEVICE_ID_CAPACITY, deviceId);
  deviceId[DEVICE_ID_CAPACITY - 1] = '\0';  // the library may fill it to the brim
  binding->deviceIdAsked = true;
  binding->deviceIdStatus = status;
  return status == 0 && deviceId[0] != '\0';
}

// A plain name is looked for by Kivmod itself, never through the loader's
// own search, which would try the current folder; whatever is found is loaded
// by its full path.
static const char* FileToLoad(LibraryTrace* trace, const char* location, char* found,
                              size_t capacity) {
  if (strchr(location, '\\')) return location;
  if (Tracing(trace) && !trace->skippedFoldersTraced) {
    trace->skippedFoldersTraced = true;
    char sentence[1024];
    if (DescribeSkippedSearchFolders(sentence, sizeof sentence)) TraceNote(sentence);
  }
  bool isFound = FindLibraryByPlainName(location, found, capacity);
  if (Tracing(trace)) TraceSearch(location, isFound ? found : nullptr);
  return isFound ? found : nullptr;
}

// A library's imports are looked for in its own folder and the system
// folders alone: vendor libraries bring companion DLLs along, and no other
// folder (the current one, PATH's) is anyone's to trust. Systems that do not
// know these flags (Windows 7 without KB2533623) refuse them as an invalid
// parameter; there the library's folder comes first, and the current folder
// has been taken out of the search (RemoveCurrentFolderFromLibrarySearch).
struct LoadFlags {
  DWORD flags;
  const char* named;  // as the trace names them
};
static const LoadFlags LOAD_FLAGS[] = {
    {LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32,
     "LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32"},
    {LOAD_WITH_ALTERED_SEARCH_PATH, "LOAD_WITH_ALTERED_SEARCH_PATH"},
};

// The library's initialisation runs while it loads: the fault handlers know it.
static HMODULE LoadWatched(LibraryTrace* trace, const char* file, const LoadFlags& load) {
  if (Tracing(trace)) TraceLoading(file, load.named);
  EnterLibraryCall(LIBRARY_LOADING);
  HMODULE library = LoadLibraryExA(file, nullptr, load.flags);
  LeaveLibraryCall();
  return library;
}

static HMODULE LoadWithItsImports(LibraryTrace* trace, const char* file, const LoadFlags** used) {
  HMODULE library = nullptr;
  for (const LoadFlags& load : LOAD_FLAGS) {
    *used = &load;
    library = LoadWatched(trace, file, load);
    if (library || GetLastError() != ERROR_INVALID_PARAMETER) break;
  }
  return library;
}

// Which library was loaded, for the document and the trace, and for the
// crash line: its version, and where its image lies.
static void NoteLibraryIdentity(ModemBinding* binding) {
  ReadLibraryIdentity(binding->library, &binding->identity);
  FormatLibraryVersion(binding->identity, libraryWatch.libraryVersion,
                       sizeof libraryWatch.libraryVersion);
  NoteLoadedModules(binding->library);
}

static void LoadFromKnownLocations(ModemBinding* binding) {
  LibraryTrace* trace = &binding->trace;
  auto& libraryFile = binding->libraryFile;
  char found[4096];
  // Whatever loads next is not yet known to be the library last loaded.
  binding->identity = {};
  libraryWatch.libraryVersion[0] = '\0';
  for (const char* location : LIBRARY_LOCATIONS) {
    const char* file = FileToLoad(trace, location, found, sizeof found);
    const LoadFlags* load = &LOAD_FLAGS[0];
    binding->libraryFolderInSearch = file ? AddLibraryFolderToSearch(file) : nullptr;
    binding->library = file ? LoadWithItsImports(trace, file, &load) : nullptr;
    if (!binding->library) {
      // First, while the system's error is fresh.
      NoteLoadFailure(&binding->explanations, file ? file : location);
      RemoveLibraryFolderFromSearch(binding->libraryFolderInSearch);
      binding->libraryFolderInSearch = nullptr;
      if (Tracing(trace) && file) TraceLoad(file, load->named, nullptr);
      continue;
    }
    WatchLoadedLibrary(binding->library);
    // Named by the trace, and by the JSON document whether tracing or not.
    if (GetModuleFileNameA(binding->library, libraryFile, sizeof libraryFile) == 0) {
      snprintf(libraryFile, sizeof libraryFile, "%s", file);
    }
    NoteLibraryIdentity(binding);
    if (Tracing(trace)) {
      TraceLoad(file, load->named, libraryFile);
      TraceLibraryIdentity(libraryFile, binding->identity);
    }
    return;
  }
}

// The detour through void(*)(void) is the portable way to change a function
// pointer's type without the compiler objecting.
template <typename Entry>
static bool ResolveEntry(HMODULE library, Entry* slot, const char* name) {
  typedef void (*AnyFunction)(void);
  *slot = reinterpret_cast<Entry>(reinterpret_cast<AnyFunction>(GetProcAddress(library, name)));
  return *slot != nullptr;
}

// Resolution stops at the first entry point missing; the others are only
// looked up, so that the explanation can name every one the library lacks.
static bool ResolveEntryPoints(ModemBinding* binding) {
  HMODULE library = binding->library;
  bool complete = true;
#define MODEM_RESOLVE_ENTRY(name, parameters)                              \
  if (complete ? !ResolveEntry(library, &binding->entryPoints.name, #name) \
               : GetProcAddress(library, #name) == nullptr) {              \
    complete = false;                                                      \
    NoteMissingEntryPoint(&binding->explanations, library, #name);         \
  }
  MODEM_ENTRY_POINTS(MODEM_RESOLVE_ENTRY)
#undef MODEM_RESOLVE_ENTRY
  return complete;
}

// A loader that catches what escapes the library's clean-up (Wine's does)
// leaves nothing to show for it: the library is gone all the same, and the
// run goes on. The library may also have caught it itself, so the line says
// only that it was raised.
static void TellExceptionWhileUnloading(void) {
  uint32_t raised = ExceptionRaisedInLastLoadOrUnload();
  if (raised == 0) return;
  char words[32];
  fprintf(stderr, "Kivmod: QCWWAN.dll raised an exception while unloading (%s)\n",
          ExceptionCodeWords(raised, words, sizeof words));
}

// The library's clean-up runs while it unloads: the fault handlers know it.
static void UnloadLibrary(ModemBinding* binding) {
  LibraryTrace* trace = &binding->trace;
  if (Tracing(trace)) TraceUnloading(binding->libraryFile);
  EnterLibraryCall(LIBRARY_UNLOADING);
  FreeLibrary(binding->library);
  LeaveLibraryCall();
  NoteLoadedModules(nullptr);
  RemoveLibraryFolderFromSearch(binding->libraryFolderInSearch);
  binding->libraryFolderInSearch = nullptr;
  binding->library = nullptr;
  TellExceptionWhileUnloading();
  if (Tracing(trace)) TraceUnload(binding->libraryFile);
}

uint32_t OpenWwanLibrary(ModemBinding* binding, BindingMode mode) {
  // Opening again would lose the handle held and leave a library loaded for good.
  assert(!binding->library && "a binding is released before it is made again");
  uint32_t status = STATUS_LIBRARY_UNAVAILABLE;
  ForgetBindingFailures(&binding->explanations);
  binding->deviceIdAsked = false;
  LoadFromKnownLocations(binding);
  bool bound = binding->library && ResolveEntryPoints(binding);
  if (bound) {
    status = 0;
    if (mode == BindingMode::ConnectModule) status = CallQCWWANConnect(binding);
    if (status != 0) ExplainConnectFailure(&binding->explanations, status);
  }
  if (status == 0) return 0;
  if (binding->library) {
    // A connect that failed half way may still hold the module; 999 means
    // the library itself is not usable, so it is not asked again.
    if (status != STATUS_LIBRARY_UNAVAILABLE) CallQCWWANDisconnect(binding);
    UnloadLibrary(binding);
  }
  if (!bound) ExplainUnavailableLibrary(&binding->explanations);
  return status;
}

uint32_t CloseWwanLibrary(ModemBinding* binding) {
  if (!binding->library) return 0;
  uint32_t status = 0;
  const ModemEntryPoints& entries = binding->entryPoints;
  if (entries.QCWWANGetConnectedDeviceID && entries.QCWWANDisconnect &&
      DeviceCountsAsConnected(binding)) {
    status = CallQCWWANDisconnect(binding);
  }
  UnloadLibrary(binding);
  return status;
}
