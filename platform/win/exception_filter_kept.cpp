// Kivmod's unhandled-exception filter kept from the library
// (exception_filter_kept.h). A library may set a filter of its own, or none
// (SetUnhandledExceptionFilter(NULL)), as it loads or in any call; either
// would leave a crash in a later call untold. The library reaches the
// function through its import table, or through GetProcAddress: both are
// pointed at a stand-in once it is loaded. What it set while it loaded,
// before that, is found in the filter's place afterwards and taken back.
#include "exception_filter_kept.h"

#include <atomic>

// Static, as the fault handlers' record is: the filter that reads it gets
// no argument of Kivmod's.
struct FilterKept {
  LPTOP_LEVEL_EXCEPTION_FILTER kivmods;
  std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> librarys;
  // The system's SetUnhandledExceptionFilter and GetProcAddress, as an
  // import table holds them: kernel32's, or kernelbase's where kernel32
  // forwards to it.
  FARPROC setFilter[2];
  FARPROC getProcAddress[2];
};
static FilterKept filterKept;

static bool IsOneOf(FARPROC function, const FARPROC (&known)[2]) {
  return function && (function == known[0] || function == known[1]);
}

// What the library gets for SetUnhandledExceptionFilter. It returns what
// the library set before, as the system's would; Kivmod's own filter, which
// the library may have been handed as the previous one, counts as none.
static LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetLibrarysFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  if (filter == filterKept.kivmods) filter = nullptr;
  return filterKept.librarys.exchange(filter);
}

static FARPROC WINAPI GetProcAddressForLibrary(HMODULE module, LPCSTR name) {
  FARPROC found = GetProcAddress(module, name);
  if (!IsOneOf(found, filterKept.setFilter)) return found;
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(SetLibrarysFilter));
}

static void NoteSystemFunctions(void) {
  const wchar_t* const modules[] = {L"kernel32.dll", L"kernelbase.dll"};
  for (int i = 0; i < 2; ++i) {
    HMODULE module = GetModuleHandleW(modules[i]);
    filterKept.setFilter[i] =
        module ? GetProcAddress(module, "SetUnhandledExceptionFilter") : nullptr;
    filterKept.getProcAddress[i] = module ? GetProcAddress(module, "GetProcAddress") : nullptr;
  }
}

void KeepUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  filterKept.kivmods = filter;
  NoteSystemFunctions();
  SetUnhandledExceptionFilter(filter);
}

// The stand-in for an import the loader resolved to `function`, or null.
static ULONG_PTR StandInFor(ULONG_PTR function) {
  auto imported = reinterpret_cast<FARPROC>(function);
  if (IsOneOf(imported, filterKept.setFilter)) {
    return reinterpret_cast<ULONG_PTR>(SetLibrarysFilter);
  }
  if (IsOneOf(imported, filterKept.getProcAddress)) {
    return reinterpret_cast<ULONG_PTR>(GetProcAddressForLibrary);
  }
  return 0;
}

// The import table lies in pages the loader made read-only again.
static void Replace(ULONG_PTR* slot, ULONG_PTR standIn) {
  DWORD was = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was)) return;
  *slot = standIn;
  VirtualProtect(slot, sizeof *slot, was, &was);
}

// Each import the loader resolved, whichever module the library names for it
// (kernel32.dll, or an api-ms-win-core set that leads to kernelbase.dll).
static void PointImportsAtStandIns(HMODULE library) {
  auto* base = reinterpret_cast<BYTE*>(library);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (headers->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0 || directory.Size == 0) return;
  const auto* imports =
      reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
  for (; imports->Name != 0; ++imports) {
    if (imports->FirstThunk == 0) continue;
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imports->FirstThunk);
    for (; slot->u1.Function != 0; ++slot) {
      ULONG_PTR standIn = StandInFor(slot->u1.Function);
      if (standIn) Replace(&slot->u1.Function, standIn);
    }
  }
}

void KeepFilterFromLibrary(HMODULE library) {
  LPTOP_LEVEL_EXCEPTION_FILTER found = SetUnhandledExceptionFilter(filterKept.kivmods);
  if (found != filterKept.kivmods) filterKept.librarys.store(found);
  PointImportsAtStandIns(library);
}

// A library unloaded without taking its filter back leaves an address where
// no image is mapped any more. VirtualQuery tells, without the loader's lock,
// which a crash on another thread may hold.
LPTOP_LEVEL_EXCEPTION_FILTER LibrarysOwnFilter(void) {
  LPTOP_LEVEL_EXCEPTION_FILTER filter = filterKept.librarys.load();
  MEMORY_BASIC_INFORMATION region = {};
  bool mapped = filter &&
                VirtualQuery(reinterpret_cast<const void*>(filter), &region, sizeof region) != 0 &&
                region.State == MEM_COMMIT && region.Type == MEM_IMAGE;
  return mapped ? filter : nullptr;
}
