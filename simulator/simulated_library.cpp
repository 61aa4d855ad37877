// A stand-in for the vendor's QCWWAN.dll: the same sixteen exports, serving
// a simulated module described by the simulator's state file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "modem_library.h"
#include "sim_files.h"
#include "sim_state.h"

#ifdef _WIN32
#include <windows.h>
#define SIM_EXPORT extern "C" __declspec(dllexport)
#include <fcntl.h>
#include <io.h>
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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
// it: in UTF-8, and where the folder whose files the simulator reads is
// named otherwise, followed by " -> " and that folder's long path, which
// says which folder the library was asked about. It is named otherwise by
// an 8.3 short name, and where Windows' path rules change the path on the
// way to its files ("3." reaches "3").
static std::string RecordedPath(const char* path) {
  int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 0) return path;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  std::string recorded = Utf8(wide);
  std::wstring reached = wide;
  // The path of its amss.mbn as opening it takes it, less the file's name
  // (a relative path is left relative).
  bool absolute = wide.size() >= 3 && ((wide[1] == L':' && wide[2] == L'\\') || wide[0] == L'\\');
  std::wstring full(32768, L'\0');
  DWORD fullLength =
      absolute ? GetFullPathNameW((wide + L"\\amss.mbn").c_str(), 32768, &full[0], nullptr) : 0;
  if (fullLength > 0 && fullLength < 32768) {
    full.resize(fullLength);
    reached = full.substr(0, full.rfind(L'\\'));
  }
  std::wstring longPath(32768, L'\0');
  DWORD longLength = GetLongPathNameW(reached.c_str(), &longPath[0], 32768);
  if (longLength > 0 && longLength < 32768) {
    longPath.resize(longLength);
    reached = longPath;
  }
  if (reached != wide) recorded += " -> " + Utf8(reached);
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

// Misbehaving on purpose, as a closed library may: fault_in says where,
// fault how. The state is the one loaded, or else read quietly into
// `scratch`: a missing one is explained by the call that needs it, as it
// always was. Null when there is none.
static const SimModule* FaultState(SimModule* scratch) {
  if (stateLoaded) return &module;
  SimStateLock lock(SimStateLock::Shared);
  std::string problem;
  return ReadSimState(scratch, &problem) ? scratch : nullptr;
}

// Calls of fault_in's entry point since the library was loaded.
static uint32_t faultPlaceCalls;

// Volatile, so that the compiler makes the write it is asked for rather
// than a trap of its own.
static int* volatile nowhere = nullptr;

// Deep enough to leave no stack; the compiler cannot tell it never ends.
static uint32_t Recurse(uint32_t depth) {
  volatile char frame[4096];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return depth == UINT32_MAX ? frame[0] : Recurse(depth + 1) + frame[1];
}

// A signal that interrupts the sleep cuts nothing short.
static void SleepMilliseconds(uint32_t milliseconds) {
#ifdef _WIN32
  Sleep(milliseconds);
#else
  timespec left = {static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
#endif
}

static void SleepSeconds(uint32_t seconds, uint32_t secondMs) {
  uint64_t milliseconds = static_cast<uint64_t>(seconds) * secondMs;
  SleepMilliseconds(milliseconds < UINT32_MAX ? static_cast<uint32_t>(milliseconds)
                                              : UINT32_MAX - 1);
}

#ifdef _WIN32
// A throw as Microsoft's C++ runtime makes it (_CxxThrowException): code
// 0xE06D7363 with the runtime's magic number, the object thrown and its
// type's description, and on 64-bit Windows the base of the module those
// lie in. Nothing here catches it by type: the object is a number, and the
// description is left out.
static void RaiseAsMicrosoftsRuntime(void) {
  const ULONG_PTR MSVC_MAGIC = 0x19930520;
  static const uint32_t thrown = 0;
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&thrown), &self);
  const ULONG_PTR parameters[] = {MSVC_MAGIC, reinterpret_cast<ULONG_PTR>(&thrown), 0,
                                  reinterpret_cast<ULONG_PTR>(self)};
  const DWORD count = sizeof(void*) == 8 ? 4 : 3;
  RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, count, parameters);
}
#else
static void RaiseAsMicrosoftsRuntime(void) {
  throw std::runtime_error("the simulated library gave up");
}
#endif

// The null write is meant: the undefined-behaviour sanitizer is told so.
__attribute__((no_sanitize("null"))) static void Crash(unsigned fault) {
  switch (fault) {
    case SIM_FAULT_NULL_WRITE:
      *nowhere = 1;
      break;
    case SIM_FAULT_ILLEGAL_INSTRUCTION:
      __builtin_trap();
    case SIM_FAULT_ABORT:
      abort();
    case SIM_FAULT_EXCEPTION:
      throw std::runtime_error("the simulated library gave up");
    case SIM_FAULT_STACK_OVERFLOW:
      Recurse(1);
      break;
    case SIM_FAULT_MSVC_EXCEPTION:
      RaiseAsMicrosoftsRuntime();
      break;
    default:
      break;
  }
}

// What a call was lent, for an overrun: `size` bytes at `buffer`.
struct Lent {
  char* buffer;
  size_t size;
};

#ifdef _WIN32
// The folder this library was loaded from, where qcsim_ucrt.dll lies beside it.
static std::wstring OwnFolder(void) {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnFolder), &self);
  std::wstring file(32768, L'\0');
  DWORD length = GetModuleFileNameW(self, &file[0], 32768);
  file.resize(length < 32768 ? length : 0);
  return file.substr(0, file.find_last_of(L'\\') + 1);
}

// A library built with a C runtime of its own has it loaded as long as
// itself: qcsim_ucrt.dll, which brings ucrtbase.dll, is loaded by its full
// path while the library loads, when a fault will need it.
static HMODULE ownRuntime;

static HMODULE OwnRuntime(void) {
  if (!ownRuntime) ownRuntime = LoadLibraryW((OwnFolder() + L"qcsim_ucrt.dll").c_str());
  return ownRuntime;
}

// abort() or exit() through ucrtbase.dll, in that DLL; without it, through
// this library's own runtime after all, saying so.
[[noreturn]] static void EndThroughOwnRuntime(unsigned fault, uint32_t status) {
  HMODULE runtime = OwnRuntime();
  typedef void (*AbortFunction)(void);
  typedef void (*ExitFunction)(int);
  FARPROC abortThrough = runtime ? GetProcAddress(runtime, "SimAbortThroughOwnRuntime") : nullptr;
  FARPROC exitThrough = runtime ? GetProcAddress(runtime, "SimExitThroughOwnRuntime") : nullptr;
  if (!abortThrough || !exitThrough) {
    fprintf(stderr, "qcwwan-sim: qcsim_ucrt.dll is not beside QCWWAN.dll\n");
    fflush(stderr);
  } else if (fault == SIM_FAULT_ABORT_OTHER_RUNTIME) {
    reinterpret_cast<AbortFunction>(reinterpret_cast<void (*)(void)>(abortThrough))();
  } else {
    reinterpret_cast<ExitFunction>(reinterpret_cast<void (*)(void)>(exitThrough))(
        static_cast<int>(status));
  }
  if (fault == SIM_FAULT_ABORT_OTHER_RUNTIME) abort();
  exit(static_cast<int>(status));
}
#else
// Linux has one C library: its abort() and exit() are the library's own too.
[[noreturn]] static void EndThroughOwnRuntime(unsigned fault, uint32_t status) {
  if (fault == SIM_FAULT_ABORT_OTHER_RUNTIME) abort();
  exit(static_cast<int>(status));
}
#endif

#ifdef _WIN32
// The library's own unhandled-exception filter: it says that it ran and ends
// the process with 0, as a library's crash handler that writes its report
// and quits may.
static LONG WINAPI CrashReportThatQuits(EXCEPTION_POINTERS* exception) {
  fprintf(stderr, "qcwwan-sim: the library's own exception filter saw 0x%08lX\n",
          static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  fflush(stderr);
  ExitProcess(0);
}

// Takes the process's unhandled-exception filter for the library (none, or
// its own) through its import, and in a call through GetProcAddress as well.
static void TakeExceptionFilter(unsigned fault, bool alsoLookedUp) {
  LPTOP_LEVEL_EXCEPTION_FILTER filter =
      fault == SIM_FAULT_FILTER_EXITS ? CrashReportThatQuits : nullptr;
  SetUnhandledExceptionFilter(filter);
  if (!alsoLookedUp) return;
  typedef LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI * SetFilter)(LPTOP_LEVEL_EXCEPTION_FILTER);
  auto setFilter = reinterpret_cast<SetFilter>(reinterpret_cast<void (*)(void)>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetUnhandledExceptionFilter")));
  if (setFilter) setFilter(filter);
}
#else
static void TakeExceptionFilter(unsigned /*fault*/, bool /*alsoLookedUp*/) {}
#endif

static bool TakesExceptionFilter(unsigned fault) {
  return fault == SIM_FAULT_FILTER_REMOVED || fault == SIM_FAULT_FILTER_EXITS;
}

// A thread of the library's own that faults (thread_abort,
// thread_null_write) some milliseconds after it starts. Once it runs, every
// call, and the unloading, waits for it: the process ends before the call
// goes on. On Windows a thread started while the library is loaded or
// unloaded runs only once that has ended (the loader's lock is held), so
// there a wait for it (fault_amount 0) lasts the whole minute.
struct FaultingThread {
  unsigned fault;
  uint32_t delayMs;
  bool started;
};
static FaultingThread faultingThread;
static const uint32_t LONGEST_WAIT_FOR_THE_THREAD_MS = 60000;

// One sleep, as a library that does not expect a signal sleeps: a signal
// that cuts it short ends it, which the library then says.
static void Nap(uint32_t milliseconds) {
#ifdef _WIN32
  Sleep(milliseconds);
#else
  timespec wanted = {static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  timespec left = {};
  if (nanosleep(&wanted, &left) != 0) {
    fprintf(stderr, "qcwwan-sim: the nap was cut short, %ld ms before its end\n",
            static_cast<long>(left.tv_sec) * 1000 + left.tv_nsec / 1000000L);
    fflush(stderr);
  }
#endif
}

static void FaultOnThisThread(void) {
  SleepMilliseconds(faultingThread.delayMs);
  Crash(faultingThread.fault == SIM_FAULT_THREAD_ABORT ? SIM_FAULT_ABORT : SIM_FAULT_NULL_WRITE);
}

#ifdef _WIN32
static DWORD WINAPI RunFaultingThread(void* /*unused*/) {
  FaultOnThisThread();
  return 0;
}
static bool StartFaultingThread(void) {
  HANDLE thread = CreateThread(nullptr, 0, RunFaultingThread, nullptr, 0, nullptr);
  if (thread) CloseHandle(thread);
  return thread != nullptr;
}
#else
static void* RunFaultingThread(void* /*unused*/) {
  FaultOnThisThread();
  return nullptr;
}
static bool StartFaultingThread(void) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, RunFaultingThread, nullptr) != 0) return false;
  pthread_detach(thread);
  return true;
}
#endif

// The thread's fault ends the process long before this returns.
static void WaitForTheFaultingThread(void) {
  if (faultingThread.started) SleepMilliseconds(LONGEST_WAIT_FOR_THE_THREAD_MS);
}

static void FaultOnAThreadOfItsOwn(unsigned fault, uint32_t delayMs) {
  faultingThread = {fault, delayMs, false};
  faultingThread.started = StartFaultingThread();
  if (delayMs == 0) WaitForTheFaultingThread();
}

#ifndef _WIN32
// The status own_handler's handler ends the process with.
static int ownHandlerStatus;

static void OwnFaultHandler(int /*signalNumber*/) {
  static const char says[] = "qcwwan-sim: the library's own SIGSEGV handler ran\n";
  (void)!write(STDERR_FILENO, says, sizeof says - 1);
  _exit(ownHandlerStatus);
}
#endif

// What a library that takes the process's signals for its own does, on Linux.
static void TakeSignals(unsigned fault, uint32_t status) {
#ifndef _WIN32
  if (fault == SIM_FAULT_RESET_HANDLERS) {
    signal(SIGSEGV, SIG_DFL);
    struct sigaction systems = {};
    systems.sa_handler = SIG_DFL;
    sigaction(SIGABRT, &systems, nullptr);
  } else {
    ownHandlerStatus = static_cast<int>(status);
    struct sigaction own = {};
    own.sa_handler = OwnFaultHandler;
    sigaction(SIGSEGV, &own, nullptr);
  }
#else
  (void)fault;
  (void)status;
#endif
}

// A child that ends with exit(), as a library that runs a helper by fork
// and a failed exec may have it do.
static void ForkAChildThatExits(uint32_t status) {
#ifndef _WIN32
  pid_t child = fork();
  if (child == 0) exit(static_cast<int>(status));
  if (child > 0) waitpid(child, nullptr, 0);
#else
  (void)status;
#endif
}

static void TakeStandardOutput(unsigned fault) {
#ifdef _WIN32
  if (fault == SIM_FAULT_CLOSE_STDOUT) {
    _close(1);
  } else {
    int nothing = _open("NUL", _O_WRONLY);
    if (nothing >= 0) _dup2(nothing, 1);
    if (nothing >= 0) _close(nothing);
  }
#else
  if (fault == SIM_FAULT_CLOSE_STDOUT) {
    close(STDOUT_FILENO);
  } else {
    int nothing = open("/dev/null", O_WRONLY);
    if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
    if (nothing >= 0) close(nothing);
  }
#endif
}

// leak_descriptors: asked for in a call, done as it returns, so that the
// call itself still reads the state.
static bool leakAsTheCallReturns;

// What a call that misbehaved does last (GetImageStoreA, GetImageInfoA):
// a descriptor leak done.
static void AsTheCallReturns(void) {
  if (!leakAsTheCallReturns) return;
  leakAsTheCallReturns = false;
#ifndef _WIN32
  while (open("/dev/null", O_RDONLY) >= 0) {
  }
#endif
}

// Ends the thread that called, leaving the process and its other threads
// running, as a library that ends "its" worker thread may do to its caller.
[[noreturn]] static void EndTheCallingThread(void) {
#ifdef _WIN32
  ExitThread(0);
#else
  pthread_exit(nullptr);
#endif
}

static void Misbehave(unsigned fault, uint32_t amount, uint32_t secondMs, Lent lent) {
  switch (fault) {
    case SIM_FAULT_FILTER_REMOVED:
    case SIM_FAULT_FILTER_EXITS:
      TakeExceptionFilter(fault, true);
      Crash(SIM_FAULT_NULL_WRITE);
      break;
    case SIM_FAULT_THREAD_ABORT:
    case SIM_FAULT_THREAD_NULL_WRITE:
      FaultOnAThreadOfItsOwn(fault, amount);
      break;
    case SIM_FAULT_HANG:
      SleepSeconds(amount, secondMs);
      break;
    case SIM_FAULT_NAP:
      Nap(amount);
      break;
    case SIM_FAULT_RESET_HANDLERS:
    case SIM_FAULT_OWN_HANDLER:
      TakeSignals(fault, amount);
      Crash(SIM_FAULT_NULL_WRITE);
      break;
    case SIM_FAULT_FORK_EXIT:
      ForkAChildThatExits(amount);
      break;
    case SIM_FAULT_CLOSE_STDOUT:
    case SIM_FAULT_REPLACE_STDOUT:
      TakeStandardOutput(fault);
      break;
    case SIM_FAULT_LEAK_DESCRIPTORS:
      leakAsTheCallReturns = true;
      break;
    case SIM_FAULT_EXIT:
      exit(static_cast<int>(amount));
    case SIM_FAULT_QUICK_EXIT:
      _exit(static_cast<int>(amount));
#ifdef _WIN32
    case SIM_FAULT_CAPITAL_EXIT:
    case SIM_FAULT_QUICK_EXIT_CALL:
      _exit(static_cast<int>(amount));
#else
    case SIM_FAULT_CAPITAL_EXIT:
      _Exit(static_cast<int>(amount));
    case SIM_FAULT_QUICK_EXIT_CALL:
      quick_exit(static_cast<int>(amount));
#endif
    case SIM_FAULT_END_THREAD:
      EndTheCallingThread();
    case SIM_FAULT_OVERRUN:
      if (lent.buffer) memset(lent.buffer + lent.size, 'X', amount);
      break;
    case SIM_FAULT_ABORT_OTHER_RUNTIME:
    case SIM_FAULT_EXIT_OTHER_RUNTIME:
      EndThroughOwnRuntime(fault, amount);
    default:
      Crash(fault);
      break;
  }
}

// Called first thing in an entry point (after its record): misbehaves if
// this is the place and the call.
// The fault settings, copied out of the state: whatever misbehaves, nothing
// with a destructor lies on the stack between it and the caller, as an
// exception escaping the library's initialisation must unwind through a
// loader's frames (MinGW's unwinder and Wine's loader lose their way over
// a frame with clean-up to run).
struct FaultChoice {
  unsigned faultIn;  // a SimFaultPlace; SIM_FAULT_NOWHERE without a state
  unsigned fault;
  uint32_t amount;
  uint32_t call;          // fault_call
  uint32_t hangSecondMs;  // hang_second_ms
};

static FaultChoice ChosenFault(void) {
  SimModule scratch;
  const SimModule* faulty = FaultState(&scratch);
  if (!faulty) return {SIM_FAULT_NOWHERE, 0, 0, 0, 1000};
  return {faulty->faultIn, faulty->fault, faulty->faultAmount.value, faulty->faultCall.value,
          faulty->hangSecondMs.value};
}

static void MisbehaveIfHere(SimFaultPlace place, Lent lent = {nullptr, 0}) {
  WaitForTheFaultingThread();
  if (stateLoaded && module.faultIn != place) return;  // the usual way, without a copy
  FaultChoice chosen = ChosenFault();
  if (chosen.faultIn != place) return;
  uint32_t call = ++faultPlaceCalls;
  if (chosen.call == 0 || chosen.call == call)
    Misbehave(chosen.fault, chosen.amount, chosen.hangSecondMs, lent);
}

// A library built where unsigned long is 64 bits may write each value as
// such (values_64bit): eight bytes through a pointer to four.
static void WriteDescriptor(const SimDescriptor& descriptor, uint32_t* firmwareId,
                            uint32_t* technology, uint32_t* carrier, uint32_t* region,
                            uint32_t* gpsCapability) {
  uint32_t* const values[] = {firmwareId, technology, carrier, region, gpsCapability};
  for (size_t i = 0; i < 5; ++i) {
    if (module.values64Bit) {
      uint64_t wide = descriptor.values[i];
      memcpy(values[i], &wide, sizeof wide);
    } else {
      *values[i] = descriptor.values[i];
    }
  }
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
  MisbehaveIfHere(SIM_FAULT_IN_QCWWANGetConnectedDeviceID, {deviceId, size});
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

#ifdef SIM_LOADS_COMPANION
// Loads its companion when it is first needed, by its plain name, as vendor
// libraries load their helpers: whether it is found depends on where the
// process's loader searches then.
static bool CompanionLoaded(void) {
  HMODULE companion = LoadLibraryA("qccompanion.dll");
  if (!companion) return false;
  typedef int (*ReadyFunction)(void);
  auto ready = reinterpret_cast<ReadyFunction>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(companion, "QcCompanionReady")));
  bool isReady = ready && ready();
  FreeLibrary(companion);
  return isReady;
}
#endif

SIM_EXPORT uint32_t SIM_CALL QCWWANConnect(void) {
  Record("QCWWANConnect");
  MisbehaveIfHere(SIM_FAULT_IN_QCWWANConnect);
#ifdef SIM_WITH_COMPANION
  if (!QcCompanionReady()) return SIM_STATUS_NOT_SUPPORTED;
#endif
#ifdef SIM_LOADS_COMPANION
  if (!CompanionLoaded()) return SIM_STATUS_NOT_SUPPORTED;
#endif
  if (!ReloadState()) return SIM_STATUS_STATE_FILE;
  if (!module.attached) return SIM_STATUS_NO_DEVICE;
  if (module.connectStatus.value != 0) return module.connectStatus.value;
  connected = true;
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL QCWWANDisconnect(void) {
  Record("QCWWANDisconnect");
  MisbehaveIfHere(SIM_FAULT_IN_QCWWANDisconnect);
  if (!connected) return SIM_STATUS_NO_DEVICE;
  connected = false;
  return 0;
}

SIM_EXPORT uint32_t SIM_CALL GetFirmwareInfo(uint32_t* firmwareId, uint32_t* technology,
                                             uint32_t* carrier, uint32_t* region,
                                             uint32_t* gpsCapability) {
  Record("GetFirmwareInfo");
  // Past the last of the five values, which is four bytes long.
  MisbehaveIfHere(SIM_FAULT_IN_GetFirmwareInfo, {reinterpret_cast<char*>(gpsCapability), 4});
  if (!firmwareId || !technology || !carrier || !region || !gpsCapability) {
    return SIM_STATUS_BAD_ARGUMENT;
  }
  if (!connected) return SIM_STATUS_NO_DEVICE;
  if (!CurrentState()) return SIM_STATUS_STATE_FILE;
  // A careless library may leave values behind even when it reports a failure.
  WriteDescriptor(module.firmware.value, firmwareId, technology, carrier, region, gpsCapability);
  return module.firmwareStatus.value;
}

static uint32_t ImageStore(uint32_t size, char* path) {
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

SIM_EXPORT uint32_t SIM_CALL GetImageStoreA(uint32_t size, char* path) {
  Record("GetImageStoreA");
  MisbehaveIfHere(SIM_FAULT_IN_GetImageStoreA, {path, size});
  uint32_t status = ImageStore(size, path);
  AsTheCallReturns();
  return status;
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
  MisbehaveIfHere(SIM_FAULT_IN_GetImageInfoA, {path, SIM_LENT_PATH_CAPACITY});
  uint32_t status = DescribeImage(path, firmwareId, technology, carrier, region, gpsCapability);
  LeaveLentPath(path);
  AsTheCallReturns();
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

// Whether UpgradeFirmwareA was called since the library was loaded, for a
// fault while it is unloaded after a request (unload_after_upgrade).
static bool upgradeCalled;

SIM_EXPORT uint32_t SIM_CALL UpgradeFirmwareA(uint32_t, char* path) {
  Record("UpgradeFirmwareA", path);
  upgradeCalled = true;
  MisbehaveIfHere(SIM_FAULT_IN_UpgradeFirmwareA, {path, SIM_LENT_PATH_CAPACITY});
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

// While the library is loaded and unloaded, its initialisation and clean-up
// may misbehave too (fault_in load or unload).
static void MisbehaveIfLoadingOrUnloading(SimFaultPlace place) {
  FaultChoice chosen = ChosenFault();
#ifdef _WIN32
  bool throughOwnRuntime =
      chosen.fault == SIM_FAULT_ABORT_OTHER_RUNTIME || chosen.fault == SIM_FAULT_EXIT_OTHER_RUNTIME;
  if (place == SIM_FAULT_AT_LOAD && chosen.faultIn != SIM_FAULT_NOWHERE && throughOwnRuntime) {
    OwnRuntime();
  }
#endif
  if (place == SIM_FAULT_AT_LOAD && chosen.faultIn != SIM_FAULT_NOWHERE &&
      TakesExceptionFilter(chosen.fault)) {
    TakeExceptionFilter(chosen.fault, false);
  }
  if (place == SIM_FAULT_AT_UNLOAD) WaitForTheFaultingThread();
  bool afterUpgrade = place == SIM_FAULT_AT_UNLOAD && upgradeCalled &&
                      chosen.faultIn == SIM_FAULT_AT_UNLOAD_AFTER_UPGRADE;
  if (chosen.faultIn == place || afterUpgrade) {
    Misbehave(chosen.fault, chosen.amount, chosen.hangSecondMs, {nullptr, 0});
  }
#ifdef _WIN32
  if (place == SIM_FAULT_AT_UNLOAD && ownRuntime) FreeLibrary(ownRuntime);
#endif
}

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID processEnding) {
  if (reason == DLL_PROCESS_ATTACH) MisbehaveIfLoadingOrUnloading(SIM_FAULT_AT_LOAD);
  // Only FreeLibrary: the process's own end is no unloading.
  if (reason == DLL_PROCESS_DETACH && !processEnding) {
    MisbehaveIfLoadingOrUnloading(SIM_FAULT_AT_UNLOAD);
  }
  return TRUE;
}
#else
__attribute__((constructor)) static void WhileLoaded(void) {
  MisbehaveIfLoadingOrUnloading(SIM_FAULT_AT_LOAD);
}
__attribute__((destructor)) static void WhileUnloaded(void) {
  MisbehaveIfLoadingOrUnloading(SIM_FAULT_AT_UNLOAD);
}
#endif

// Every export must take the parameters Kivmod passes it.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SIM_CHECK_ENTRY_TYPE(name, parameters)                        \
  typedef uint32_t(SIM_CALL* name##SimEntry) parameters;              \
  static_assert(std::is_same<decltype(&name), name##SimEntry>::value, \
                #name " does not take the parameters Kivmod passes it");
// NOLINTEND(bugprone-macro-parentheses)
MODEM_ENTRY_POINTS(SIM_CHECK_ENTRY_TYPE)
