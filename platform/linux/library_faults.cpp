// The handlers of the library's faults on Linux: fatal signals, the signals
// that interrupt a run, and exit() from inside a call (library_watch.h).
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "library_watch.h"
#include "standard_output.h"
#include "windows_shim.h"

static const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
static const int INTERRUPTION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A library that overflows the stack leaves none for its handler: the
// handlers run on a stack of their own.
alignas(16) static char handlerStack[65536];

// Where the main thread's stack may grow down to, so that a fault just past
// it can be told as a stack overflow; 0 when the stack has no limit.
static uintptr_t lowestStackAddress;

static void WriteAll(int descriptor, const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = write(descriptor, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// What the run printed reaches standard output before the line that tells
// why it ends. Its buffer (standard_output.h) is idle while the library
// runs, since Kivmod writes to it only between calls.
static void TellOnStandardError(char* line, size_t length) {
  FlushOutput();
  line[length] = '\n';
  WriteAll(STDERR_FILENO, line, length + 1);
}

// The system's own ending: the default action of the signal, which ends
// the process by that signal (status 128 + n in a shell) and leaves a core
// dump where the system keeps them. The signal is blocked while its handler
// runs, so it arrives once the handler returns; a fault returned to faults
// again.
static void EndBySignal(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Nothing else is mapped within a megabyte of the stack's limit (the
// kernel keeps that gap below a stack), and the limit is only known to
// within the arguments and environment above main's frame.
static bool IsStackOverflow(const siginfo_t* info) {
  static const uintptr_t NEAR = 2U << 20;
  if (lowestStackAddress == 0) return false;
  auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  return address < lowestStackAddress + NEAR && address + NEAR > lowestStackAddress;
}

static const char* FaultWords(int signalNumber, const siginfo_t* info) {
  switch (signalNumber) {
    case SIGSEGV:
      return IsStackOverflow(info) ? "stack overflow" : "access violation";
    case SIGBUS:
      return "bus error";
    case SIGILL:
      return "illegal instruction";
    case SIGFPE:
      return info->si_code == FPE_INTDIV ? "integer division by zero" : "arithmetic error";
    case SIGABRT:
      return "aborted";
    case SIGSYS:
      return "bad system call";
    default:
      return "breakpoint";
  }
}

// The x86 page fault's error code says whether the access was a write.
static FaultAccess AccessOf(int signalNumber, const void* context) {
#if defined(__x86_64__)
  if (signalNumber != SIGSEGV || !context) return FaultAccess::Unknown;
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
  return (machine->gregs[REG_ERR] & 2) != 0 ? FaultAccess::Write : FaultAccess::Read;
#else
  (void)signalNumber;
  (void)context;
  return FaultAccess::Unknown;
#endif
}

static void OnFault(int signalNumber, siginfo_t* info, void* context) {
  char line[LONGEST_WATCH_LINE + 1];
  bool addressed = signalNumber == SIGSEGV || signalNumber == SIGBUS;
  size_t length =
      ComposeCrashLine(line, sizeof line - 1, FaultWords(signalNumber, info),
                       addressed ? info->si_addr : nullptr, AccessOf(signalNumber, context));
  if (length > 0) TellOnStandardError(line, length);
  EndBySignal(signalNumber);
}

static const char* InterruptionWords(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGQUIT";
  }
}

static void OnInterruption(int signalNumber) {
  char line[LONGEST_WATCH_LINE + 1];
  size_t length = ComposeInterruptionLine(line, sizeof line - 1, InterruptionWords(signalNumber));
  if (length > 0) TellOnStandardError(line, length);
  EndBySignal(signalNumber);
}

// exit() from inside a call runs this before the C library flushes its
// streams: the run's status would otherwise be the library's, which may
// be 0 for a run that never finished.
static void OnExitInsideCall(void) {
  char line[LONGEST_WATCH_LINE + 1];
  size_t length = ComposeExitLine(line, sizeof line - 1);
  if (length == 0) return;
  TellOnStandardError(line, length);
  _exit(STATUS_ENDED_BY_LIBRARY > 255 ? 255 : static_cast<int>(STATUS_ENDED_BY_LIBRARY));
}

static void NoteStackLimit(void) {
  rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (limit.rlim_cur < top) lowestStackAddress = top - limit.rlim_cur;
}

void WatchForLibraryFaults(void) {
  stack_t stack = {};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  sigaltstack(&stack, nullptr);
  NoteStackLimit();

  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  for (int interruption : INTERRUPTION_SIGNALS) sigaddset(&action.sa_mask, interruption);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  action.sa_sigaction = OnFault;
  for (int fault : FAULT_SIGNALS) sigaction(fault, &action, nullptr);

  // A signal the caller ignores (nohup, a background job) stays ignored.
  action.sa_flags = SA_ONSTACK;
  action.sa_handler = OnInterruption;
  for (int interruption : INTERRUPTION_SIGNALS) {
    struct sigaction previous = {};
    if (sigaction(interruption, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      sigaction(interruption, &action, nullptr);
    }
  }
  atexit(OnExitInsideCall);
}

// One C library serves Kivmod and the library alike: its SIGABRT is watched already.
void WatchLibraryRuntimes(void) {}
