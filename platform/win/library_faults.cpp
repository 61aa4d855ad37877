// The handlers of the library's faults on Windows: unhandled exceptions,
// console control events, abort() through the C runtime, exit() from
// inside a call, and the process's end itself (library_watch.h).
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <atomic>

#include "exception_filter_kept.h"
#include "library_watch.h"
#include "loaded_modules.h"
#include "runtimes_loaded.h"
#include "standard_output.h"
#include "watch_timer_thread.h"

// A stack overflow leaves the thread this much stack to report it with.
static const ULONG STACK_KEPT_FOR_OVERFLOW = 32768;

static void WriteAll(HANDLE file, const char* text, DWORD length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(file, text, length, &written, nullptr) || written == 0) return;
    text += written;
    length -= written;
  }
}

// What the run printed reaches standard output before the line that tells
// why it ends; the line goes out as the C runtime writes standard error,
// with CR LF, but without its lock, which whatever stopped may hold.
static bool OnALibraryThread(void);

// The thread that began to tell how the run ends, 0 before any: the
// process ends by its hand, and the run's thread, which the end takes
// first, is no thread that ended by itself (EndAfterTheRunThreadEnded).
static std::atomic<DWORD> endToldBy;

static void TellOnStandardError(char* line, size_t length) {
  DWORD none = 0;
  endToldBy.compare_exchange_strong(none, GetCurrentThreadId());
  if (OnALibraryThread()) {
    FlushOutputFromAnotherThread();
  } else {
    FlushOutput();
  }
  line[length] = '\r';
  line[length + 1] = '\n';
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length + 2));
}

// Ends the process at once with `status`: no debugger starts, no error
// dialog waits for someone to click, and Wine's debugger writes no report
// onto standard output.
// The status the process is being ended with, 0 before: another thread
// that must end it too ends it the same (EndAfterTheRunThreadEnded).
static std::atomic<DWORD> endingWith;

[[noreturn]] static void EndWith(DWORD status) {
  DWORD none = 0;
  endingWith.compare_exchange_strong(none, status);
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);  // never reached: TerminateProcess does not return for itself
}

// The thread that runs the run's phases. Any other but the notices' timer
// is one the library started (or the system's on its behalf): a fault there
// is no call's, whatever call the run's thread is in.
static DWORD runThread;

static bool OnALibraryThread(void) {
  return GetCurrentThreadId() != runThread && !OnWatchTimerThread();
}

// Once a crash has been told, whatever comes of it ends with its status and
// says no more: the library's own filter, called after Kivmod's, may end the
// process (its ExitProcess reaches the hooks of the process's end below),
// abort, or fault again. A fault on another thread meanwhile waits for the
// first to end the process.
struct CrashTold {
  std::atomic<DWORD> status;  // 0 until a crash is told
  std::atomic<DWORD> thread;  // the thread that told it
};
static CrashTold crashTold;
static const DWORD WAIT_FOR_THE_FIRST_CRASH_MS = 10000;

// Ends the process with the status of a crash told already, if there is one.
static void EndIfACrashWasTold(void) {
  DWORD status = crashTold.status.load();
  if (status == 0) return;
  if (crashTold.thread.load() != GetCurrentThreadId()) Sleep(WAIT_FOR_THE_FIRST_CRASH_MS);
  EndWith(status);
}

// Notes the crash as told, unless one was already: then ends with its status.
static void NoteCrashTold(DWORD status) {
  DWORD none = 0;
  if (!crashTold.status.compare_exchange_strong(none, status)) EndIfACrashWasTold();
  crashTold.thread.store(GetCurrentThreadId());
}

// The line for a fault: whose it is, the library thread's or the call's.
// Between calls, on the run's thread, there is none: the fault is Kivmod's
// own.
static size_t ComposeFaultLine(char* line, size_t capacity, const CrashFacts& facts) {
  if (OnALibraryThread()) return ComposeThreadCrashLine(line, capacity, facts);
  return ComposeCrashLine(line, capacity, facts);
}

// ExceptionInformation[0] of an access violation: 0 a read, 8 an
// instruction fetch from a page that may not run (DEP), else a write.
static FaultAccess AccessOf(ULONG_PTR how) {
  if (how == 0) return FaultAccess::Read;
  return how == 8 ? FaultAccess::Execute : FaultAccess::Write;
}

[[noreturn]] static void ReportCrash(EXCEPTION_POINTERS* exception, bool callLibrarysFilter) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  DWORD code = record->ExceptionCode;
  NoteCrashTold(code);
  char words[32];
  CrashFacts facts = {};
  facts.words = ExceptionCodeWords(code, words, sizeof words);
  if (code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    facts.accessed = reinterpret_cast<const void*>(record->ExceptionInformation[1]);
    facts.access = AccessOf(record->ExceptionInformation[0]);
  }
  facts.instruction = record->ExceptionAddress;
  ModuleSpot spot = {};
  if (FindModuleHolding(facts.instruction, &spot)) {
    facts.module = spot.name;
    facts.offset = spot.offset;
    facts.inLibrary = spot.isLibrary;
  }
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeFaultLine(line, sizeof line - 2, facts);
  if (length > 0) TellOnStandardError(line, length);
  // The library's own filter still sees the fault (to write its log or its
  // dump); whatever it returns, the fault is a crash, told already.
  LPTOP_LEVEL_EXCEPTION_FILTER librarys = callLibrarysFilter ? LibrarysOwnFilter() : nullptr;
  if (librarys) librarys(exception);
  EndWith(code);
}

static LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  ReportCrash(exception, true);
}

// The faults of the processor, as opposed to exceptions a program raises
// (and may catch) on purpose.
static bool IsProcessorFault(DWORD code) {
  static const DWORD FAULTS[] = {
      EXCEPTION_ACCESS_VIOLATION,      EXCEPTION_IN_PAGE_ERROR,
      EXCEPTION_ILLEGAL_INSTRUCTION,   EXCEPTION_PRIV_INSTRUCTION,
      EXCEPTION_INT_DIVIDE_BY_ZERO,    EXCEPTION_INT_OVERFLOW,
      EXCEPTION_ARRAY_BOUNDS_EXCEEDED, EXCEPTION_STACK_OVERFLOW,
      EXCEPTION_DATATYPE_MISALIGNMENT, EXCEPTION_FLT_DIVIDE_BY_ZERO,
      EXCEPTION_FLT_INVALID_OPERATION, EXCEPTION_FLT_OVERFLOW,
      EXCEPTION_FLT_UNDERFLOW,         EXCEPTION_FLT_INEXACT_RESULT,
      EXCEPTION_FLT_DENORMAL_OPERAND,  EXCEPTION_FLT_STACK_CHECK,
  };
  for (DWORD fault : FAULTS) {
    if (fault == code) return true;
  }
  return false;
}

// Exceptions raised only to pass a message to a debugger
// (OutputDebugString, a thread's name), which nothing is meant to catch.
static bool IsDebuggerMessage(DWORD code) {
  return code == DBG_PRINTEXCEPTION_C || code == 0x4001000AU /* DBG_PRINTEXCEPTION_WIDE_C */ ||
         code == 0x406D1388U /* a thread's name, for Visual Studio's debugger */;
}

// A loader may catch what a library's initialisation or clean-up raises
// (Wine's does): a crash there would pass as a failed load, or as nothing
// at all. Seen before any handler, a processor fault is a crash like any
// other. An exception raised on purpose (a C++ throw, RaiseException) may
// yet be caught by the library itself, so it is only noted: if the load
// then fails, or once the unload is over, the binding tells it.
static LONG WINAPI OnFaultWhileLoadingOrUnloading(EXCEPTION_POINTERS* exception) {
  const char* call = libraryWatch.callInProgress.load();
  DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (!IsLoadingOrUnloading(call) || IsDebuggerMessage(code)) return EXCEPTION_CONTINUE_SEARCH;
  if (IsProcessorFault(code)) ReportCrash(exception, false);
  libraryWatch.raisedCode.store(code);
  libraryWatch.raisedInCall.store(libraryWatch.callSerial.load());
  return EXCEPTION_CONTINUE_SEARCH;
}

static const char* ControlEventWords(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "console closed";
    case CTRL_LOGOFF_EVENT:
      return "logoff";
    default:
      return "shutdown";
  }
}

// Runs on a thread of its own while the run's thread is wherever the event
// found it. Between calls the system's own handling ends the process.
static BOOL WINAPI OnControlEvent(DWORD event) {
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeInterruptionLine(line, sizeof line - 2, ControlEventWords(event));
  if (length == 0) return FALSE;
  TellOnStandardError(line, length);
  EndWith(STATUS_INTERRUPTED_IN_LIBRARY);
}

// abort() in a library that shares Kivmod's C runtime raises SIGABRT here,
// and so does one in a runtime of the library's own that
// WatchLoadedLibrary has reached, on whichever thread called it. On the
// run's thread between calls, the runtime's abort goes on as it would have.
// Inside a call, or on a thread of the library's at any time, it would end
// with 3, a status any library call may return: the run ends with the code
// Windows' own C runtime reports an abort under instead.
static void __cdecl OnAbort(int /*signalNumber*/) {
  EndIfACrashWasTold();
  char line[LONGEST_WATCH_LINE + 2];
  CrashFacts facts = {};
  facts.words = "aborted";
  size_t length = ComposeFaultLine(line, sizeof line - 2, facts);
  if (length == 0) return;
  NoteCrashTold(STATUS_ABORTED_IN_LIBRARY);
  TellOnStandardError(line, length);
  EndWith(STATUS_ABORTED_IN_LIBRARY);
}

// Whatever ends the process while the library runs (exit() or abort() in a
// C runtime of the library's own, ExitProcess, msvcrt's _exit) ends in
// ExitProcess, which lets go of the thread's fiber-local data and detaches
// every module before the process goes. The status it was given is the
// library's, which may be 0 or any status a call could return;
// TerminateProcess puts Kivmod's in its place. Kivmod's own ExitProcess,
// between calls, passes through. The library's own exception filter that
// ends the process after a crash Kivmod told leaves the crash's status.
static void TellProcessEndInsideCall(void) {
  EndIfACrashWasTold();
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeExitLine(line, sizeof line - 2);
  if (length == 0) return;
  TellOnStandardError(line, length);
  EndWith(STATUS_ENDED_BY_LIBRARY);
}

// The run's thread is gone, so what it printed is taken over here. Where a
// thread of the library's is ending the process, having told why, the run's
// thread went first in that end: the process ends as the teller ends it,
// saying nothing more, and only should the teller never end it (it may
// fault again) is the thread's end told after all.
void EndAfterTheRunThreadEnded(void) {
  DWORD teller = endToldBy.load();
  for (DWORD waited = 0; teller != 0 && teller != runThread && waited < WAIT_FOR_THE_FIRST_CRASH_MS;
       ++waited) {
    DWORD status = endingWith.load();
    if (status != 0) EndWith(status);
    Sleep(1);
  }
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeRunThreadEndLine(line, sizeof line - 2);
  FlushOutputFromAnotherThread();
  line[length] = '\r';
  line[length + 1] = '\n';
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length + 2));
  EndWith(STATUS_ENDED_BY_LIBRARY);
}

// exit() from inside a call, in a library that shares Kivmod's C runtime,
// runs this first, before any module is detached.
static void OnExitInsideCall(void) { TellProcessEndInsideCall(); }

// Wine lets go of the fiber-local data of the thread that ends the process,
// while every module is still attached; it calls no TLS callback of the
// program at the end.
static void WINAPI OnFiberDataFreed(void* /*data*/) { TellProcessEndInsideCall(); }

// Windows calls the program's TLS callbacks as it detaches the modules.
static void NTAPI OnProcessDetach(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_PROCESS_DETACH) TellProcessEndInsideCall();
}

// The loader calls the callbacks listed between the C runtime's .CRT$XLA and
// .CRT$XLZ, in the order of their sections' names; the runtime's own comes in
// .CRT$XLC. _tls_used, the runtime's TLS directory that lists them, is
// referenced so that the linker keeps it.
// NOLINTNEXTLINE(readability-identifier-naming): the runtime's name
extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
extern "C" {
__attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK KIVMOD_ON_PROCESS_DETACH =
    OnProcessDetach;
__attribute__((used)) const IMAGE_TLS_DIRECTORY* const KIVMOD_TLS_DIRECTORY = &_tls_used;
}

// The run's thread holds a fiber-local value, so that its callback runs when
// the thread, or the process with it, ends.
static void WatchProcessEnd(void) {
  DWORD index = FlsAlloc(OnFiberDataFreed);
  if (index != FLS_OUT_OF_INDEXES) FlsSetValue(index, &libraryWatch);
}

// Each C runtime of the library's own raises SIGABRT in abort() to a
// handler set through its own signal(): without one, ucrtbase's abort ends
// the process by a fail-fast on Windows 8 and later, which no handler sees,
// and the older ones with status 3.
static void WatchRuntimeAbort(HMODULE runtime) {
  typedef void(__cdecl * SignalHandler)(int);
  typedef SignalHandler(__cdecl * SignalFunction)(int, SignalHandler);
  auto setHandler = reinterpret_cast<SignalFunction>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(runtime, "signal")));
  if (setHandler) setHandler(SIGABRT, OnAbort);
}

// Only runtimes the library brought are reached: loading one for nothing
// would cost every run.
void WatchLoadedLibrary(HMODULE library) {
  ForEachNewlyLoadedRuntime(WatchRuntimeAbort);
  KeepFilterFromLibrary(library);
}

void WatchForLibraryFaults(void) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ULONG kept = STACK_KEPT_FOR_OVERFLOW;
  SetThreadStackGuarantee(&kept);
  runThread = GetCurrentThreadId();
  KeepUnhandledExceptionFilter(OnUnhandledException);
  AddVectoredExceptionHandler(1, OnFaultWhileLoadingOrUnloading);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  signal(SIGABRT, OnAbort);
  atexit(OnExitInsideCall);
  WatchProcessEnd();
  StartNoticingRuntimeLoads();
}
