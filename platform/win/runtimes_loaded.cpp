// The C runtimes the library brings (runtimes_loaded.h), as the loader
// reports them through LdrRegisterDllNotification: ntdll exports it since
// Windows Vista, no header of MinGW's declares it, and Microsoft documents
// its types as below.
#include "runtimes_loaded.h"

#include <winternl.h>

#include <atomic>
#include <cwchar>

// The C runtimes a library built with Microsoft's compilers brings: the
// universal one since Visual Studio 2015, and those before it.
static const wchar_t* const OTHER_C_RUNTIMES[] = {
    L"ucrtbase.dll",  L"msvcr120.dll",  L"msvcr110.dll",  L"msvcr100.dll",
    L"msvcr90.dll",   L"msvcr80.dll",   L"msvcr71.dll",   L"msvcr70.dll",
    L"ucrtbased.dll", L"msvcr120d.dll", L"msvcr110d.dll", L"msvcr100d.dll",
};
constexpr size_t RUNTIME_COUNT = sizeof OTHER_C_RUNTIMES / sizeof OTHER_C_RUNTIMES[0];

// LDR_DLL_NOTIFICATION_DATA, the same for a load and an unload.
struct LoaderNotice {
  ULONG flags;
  const UNICODE_STRING* fullName;
  const UNICODE_STRING* baseName;
  void* base;
  ULONG imageSize;
};
constexpr ULONG LOADER_NOTICE_LOADED = 1;
typedef void(CALLBACK* LoaderNoticeFunction)(ULONG reason, const LoaderNotice* notice,
                                             void* context);
typedef LONG(NTAPI* RegisterLoaderNoticeFunction)(ULONG flags, LoaderNoticeFunction notify,
                                                  void* context, void** cookie);

// The loader writes, on whichever thread loads, and the run's thread reads
// after each load. Static, as the fault handlers' record is: the handlers
// that use it take no state of Kivmod's.
struct RuntimesLoaded {
  bool noticed;                                // the loader agreed to tell
  std::atomic<HMODULE> module[RUNTIME_COUNT];  // null while not loaded
  std::atomic<bool> unwatched[RUNTIME_COUNT];  // loaded since the run's thread last looked
};
static RuntimesLoaded runtimesLoaded;

// A counted name, which has no terminator, against a runtime's.
static bool IsNamed(const UNICODE_STRING* name, const wchar_t* expected) {
  size_t length = name->Length / sizeof(WCHAR);
  return wcslen(expected) == length && _wcsnicmp(name->Buffer, expected, length) == 0;
}

// Runs inside the loader, holding its lock: it only notes the module.
static void CALLBACK OnLoaderNotice(ULONG reason, const LoaderNotice* notice, void* /*context*/) {
  for (size_t i = 0; i < RUNTIME_COUNT; ++i) {
    if (!IsNamed(notice->baseName, OTHER_C_RUNTIMES[i])) continue;
    bool loaded = reason == LOADER_NOTICE_LOADED;
    runtimesLoaded.module[i].store(loaded ? static_cast<HMODULE>(notice->base) : nullptr);
    runtimesLoaded.unwatched[i].store(loaded);
  }
}

void StartNoticingRuntimeLoads(void) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto registerNotice =
      ntdll ? reinterpret_cast<RegisterLoaderNoticeFunction>(reinterpret_cast<void (*)(void)>(
                  GetProcAddress(ntdll, "LdrRegisterDllNotification")))
            : nullptr;
  void* cookie = nullptr;
  runtimesLoaded.noticed =
      registerNotice && registerNotice(0, OnLoaderNotice, nullptr, &cookie) == 0;
}

void ForEachNewlyLoadedRuntime(void (*watch)(HMODULE runtime)) {
  for (size_t i = 0; i < RUNTIME_COUNT; ++i) {
    if (!runtimesLoaded.noticed) {
      HMODULE runtime = GetModuleHandleW(OTHER_C_RUNTIMES[i]);
      if (runtime) watch(runtime);
      continue;
    }
    if (!runtimesLoaded.unwatched[i].exchange(false)) continue;
    HMODULE runtime = runtimesLoaded.module[i].load();
    if (runtime) watch(runtime);
  }
}
