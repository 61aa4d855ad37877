// The handlers of the library's faults on Windows: unhandled exceptions,
// console control events, abort() through the C runtime, and exit() from
// inside a call (library_watch.h).
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "library_watch.h"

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
static void TellOnStandardError(char* line, size_t length) {
  fflush(stdout);
  line[length] = '\r';
  line[length + 1] = '\n';
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length + 2));
}

// Ends the process at once with `status`: no debugger starts, no error
// dialog waits for someone to click, and Wine's debugger writes no report
// onto standard output.
[[noreturn]] static void EndWith(DWORD status) {
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);  // never reached: TerminateProcess does not return for itself
}

[[noreturn]] static void ReportCrash(const EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  DWORD code = record->ExceptionCode;
  const void* address = nullptr;
  FaultAccess access = FaultAccess::Unknown;
  if (code == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    address = reinterpret_cast<const void*>(record->ExceptionInformation[1]);
    access = record->ExceptionInformation[0] == 0 ? FaultAccess::Read : FaultAccess::Write;
  }
  char words[32];
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeCrashLine(line, sizeof line - 2,
                                   ExceptionCodeWords(code, words, sizeof words), address, access);
  if (length > 0) TellOnStandardError(line, length);
  EndWith(code);
}

static LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) { ReportCrash(exception); }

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

// A loader may catch what a library's initialisation or clean-up raises
// (Wine's does): a crash there would pass as a failed load, or as nothing
// at all. Seen before any handler, it is a crash like any other.
static LONG WINAPI OnFaultWhileLoadingOrUnloading(EXCEPTION_POINTERS* exception) {
  const char* call = libraryWatch.callInProgress.load();
  if (!IsLoadingOrUnloading(call) || !IsProcessorFault(exception->ExceptionRecord->ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ReportCrash(exception);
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

// abort() in a library that shares Kivmod's C runtime raises SIGABRT here.
// Between calls, msvcrt's abort goes on as it would have. Inside one it
// would end with 3, a status any library call may return: the run ends with
// the code Windows' own C runtime reports an abort under instead.
static void OnAbort(int /*signalNumber*/) {
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeCrashLine(line, sizeof line - 2, "aborted", nullptr, FaultAccess::Unknown);
  if (length == 0) return;
  TellOnStandardError(line, length);
  EndWith(STATUS_ABORTED_IN_LIBRARY);
}

// exit() from inside a call, in a library that shares Kivmod's C runtime,
// runs this first: the run's status would otherwise be the library's, which
// may be 0 for a run that never finished.
static void OnExitInsideCall(void) {
  char line[LONGEST_WATCH_LINE + 2];
  size_t length = ComposeExitLine(line, sizeof line - 2);
  if (length == 0) return;
  TellOnStandardError(line, length);
  EndWith(STATUS_ENDED_BY_LIBRARY);
}

void WatchForLibraryFaults(void) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ULONG kept = STACK_KEPT_FOR_OVERFLOW;
  SetThreadStackGuarantee(&kept);
  SetUnhandledExceptionFilter(OnUnhandledException);
  AddVectoredExceptionHandler(1, OnFaultWhileLoadingOrUnloading);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  signal(SIGABRT, OnAbort);
  atexit(OnExitInsideCall);
}
