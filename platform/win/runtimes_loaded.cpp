// The C runtimes the library brings (runtimes_loaded.h), as the loader
// reports them through LdrRegisterDllNotification: ntdll exports it since
// Windows Vista, no header of MinGW's declares it, and Microsoft documents
// its types as below.
#include "runtimes_loaded.h"

#include <winternl.h>

#include <atomic>

// The C runtimes a library built with Microsoft's compilers brings: the
// universal one since Visual Studio 2015, and those before it.
static const char* const OTHER_C_RUNTIMES[] = {
    "ucrtbase.dll",  "msvcr120.dll",  "msvcr110.dll",  "msvcr100.dll",
    "msvcr90.dll",   "msvcr80.dll",   "msvcr71.dll",   "msvcr70.dll",
    "ucrtbased.dll", "msvcr120d.dll", "msvcr110d.dll", "msvcr100d.dll",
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

static bool IsNamed(const UNICODE_STRING* name, const char* expected) {
  size_t length = name->Length / sizeof(WCHAR);
  for (size_t i = 0; i < length; ++i) {
    WCHAR c = name->Buffer[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<WCHAR>(c - L'A' + L'a');
    if (expected[i] == '\0' || c != static_cast<WCHAR>(expected[i])) return false;
  }
  return expected[length] == '\0';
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
      HMODULE runtime = GetModuleHandleA(OTHER_C_RUNTIMES[i]);
      if (runtime) watch(runtime);
      continue;
    }
    if (!runtimesLoaded.unwatched[i].exchange(false)) continue;
    HMODULE runtime = runtimesLoaded.module[i].load();
    if (runtime) watch(runtime);
  }
}
