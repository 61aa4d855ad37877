// The handlers of the library's faults on Linux: fatal signals, the signals
// that interrupt a run, and exit() from inside a call (library_watch.h).
//
// The library may set handlers of its own for the fatal signals, or put
// back the system's: it would switch Kivmod's off, and a crash would lose
// what Kivmod had printed and say nothing. Kivmod's sigaction and signal,
// exported so that the library binds to them as it loads (as _exit is,
// ends_past_the_streams.cpp), keep what the library sets for those signals
// aside instead, and Kivmod's handler passes a fault in the library on to it
// before it tells the fault: a library that recovers from a fault of its
// own by a jump still does, and one that ends the process still ends it.
// Nothing of this costs a call into the library anything.
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "library_ends.h"
#include "library_watch.h"
#include "loaded_modules.h"
#include "own_process.h"
#include "standard_output.h"
#include "windows_shim.h"

// The C library's own sigaction, which Kivmod's below stands in front of.
extern "C" int __sigaction(int signalNumber, const struct sigaction* action,  // NOLINT
                           struct sigaction* previous);

static const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
static const int INTERRUPTION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A library that overflows the stack leaves none for its handler: the
// handlers run on a stack of their own.
alignas(16) static char handlerStack[65536];

// Where the main thread's stack may grow down to, so that a fault just past
// it can be told as a stack overflow; 0 when the stack has no limit.
static uintptr_t lowestStackAddress;

// What the library set for each fault signal, in FAULT_SIGNALS' order, and
// what the process had before Kivmod's handlers, which the library finds
// again once it is unloaded. Static: the handlers read it.
static struct sigaction librarysActions[sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]];
static struct sigaction actionsBeforeKivmod[sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]];
// Whether the library set a handler of its own: only that one is passed a
// fault. The one before Kivmod's (a sanitizer's, say) is what the library is
// shown, never what it set.
static bool librarySetAction[sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]];
// Set once Kivmod's handlers are in place; until then sigaction and signal
// are the C library's.
static bool faultsWatched;

static struct sigaction* LibrarysAction(int signalNumber) {
  if (!faultsWatched) return nullptr;
  for (size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i) {
    if (FAULT_SIGNALS[i] == signalNumber) return &librarysActions[i];
  }
  return nullptr;
}

// Named as the C library names them.
extern "C" __attribute__((visibility("default"))) int sigaction(int sig,
                                                                const struct sigaction* act,
                                                                struct sigaction* oact) {
  struct sigaction* kept = LibrarysAction(sig);
  if (!kept) return __sigaction(sig, act, oact);
  struct sigaction before = *kept;
  if (act) {
    *kept = *act;
    librarySetAction[kept - librarysActions] = true;
  }
  if (oact) *oact = before;
  return 0;
}

// As the C library's signal: the handler stays, and a system call it
// interrupts is restarted.
extern "C" __attribute__((visibility("default"))) sighandler_t signal(int sig,
                                                                      sighandler_t handler) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  struct sigaction previous = {};
  if (sigaction(sig, &action, &previous) != 0) return SIG_ERR;
  return previous.sa_handler;
}

void ForgetLibrarysSignalHandlers(void) {
  for (size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i) {
    librarysActions[i] = actionsBeforeKivmod[i];
    librarySetAction[i] = false;
  }
}

// A fault in the library reaches the handler the library set for it first,
// as it would without Kivmod; should that return, the fault is Kivmod's to
// tell. One that asked to be reset is, as the system would reset it.
static void PassToLibrarysHandler(int signalNumber, siginfo_t* info, void* context) {
  struct sigaction* kept = LibrarysAction(signalNumber);
  if (!kept || !librarySetAction[kept - librarysActions]) return;
  if (kept->sa_handler == SIG_DFL || kept->sa_handler == SIG_IGN) return;
  struct sigaction handler = *kept;
  if ((handler.sa_flags & SA_RESETHAND) != 0) kept->sa_handler = SIG_DFL;
  if ((handler.sa_flags & SA_SIGINFO) != 0) {
    handler.sa_sigaction(signalNumber, info, context);
  } else {
    handler.sa_handler(signalNumber);
  }
}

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
// runs on Kivmod's thread, which writes to it only between calls. On a
// thread of the library's, Kivmod's thread may be adding a line just then:
// that is waited for, a while, and the buffer kept from it, so that nothing
// is written after the line.
void TellOnStandardError(char* line, size_t length) {
  if (OnKivmodsRunThread()) {
    FlushOutput();
  } else {
    FlushOutputFromAnotherThread();
  }
  line[length] = '\n';
  WriteAll(STDERR_FILENO, line, length + 1);
}

// The system's own ending: the default action of the signal, which ends
// the process by that signal (status 128 + n in a shell) and leaves a core
// dump where the system keeps them. The signal is blocked while its handler
// runs, so it arrives once the handler returns; a fault returned to faults
// again.
static void EndBySignal(int signalNumber) {
  struct sigaction systems = {};
  systems.sa_handler = SIG_DFL;
  __sigaction(signalNumber, &systems, nullptr);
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

// The x86 page fault's error code says how the page was touched.
static FaultAccess AccessOf(int signalNumber, const void* context) {
#if defined(__x86_64__)
  if (signalNumber != SIGSEGV || !context) return FaultAccess::Unknown;
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
  // The page fault's error code: bit 4 an instruction fetch, bit 1 a write.
  greg_t error = machine->gregs[REG_ERR];
  if ((error & 0x10) != 0) return FaultAccess::Execute;
  return (error & 2) != 0 ? FaultAccess::Write : FaultAccess::Read;
#else
  (void)signalNumber;
  (void)context;
  return FaultAccess::Unknown;
#endif
}

// The faulting instruction's address, as the interrupted context holds it.
static const void* InstructionOf(const void* context) {
  if (!context) return nullptr;
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
  return reinterpret_cast<const void*>(machine->gregs[REG_EIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(machine->pc);
#else
  (void)machine;
  return nullptr;
#endif
}

// What the signal tells of the crash, for its line; the module's name is
// kept in `spot`.
static CrashFacts FactsOf(int signalNumber, const siginfo_t* info, const void* context,
                          ModuleSpot* spot) {
  CrashFacts facts = {};
  facts.words = FaultWords(signalNumber, info);
  // A signal sent rather than raised by a fault (abort's, kill's) has no
  // instruction or access of its own.
  bool raisedByAFault = info->si_code > 0;
  bool stackOverflow = signalNumber == SIGSEGV && IsStackOverflow(info);
  if ((signalNumber == SIGSEGV || signalNumber == SIGBUS) && !stackOverflow) {
    facts.accessed = info->si_addr;
    if (raisedByAFault) facts.access = AccessOf(signalNumber, context);
  }
  if (raisedByAFault) facts.instruction = InstructionOf(context);
  if (facts.instruction && FindModuleHolding(facts.instruction, spot)) {
    facts.module = spot->name;
    facts.offset = spot->offset;
    facts.inLibrary = spot->isLibrary;
  }
  return facts;
}

static void OnFault(int signalNumber, siginfo_t* info, void* context) {
  // A thread the library started crashes as no call of Kivmod's does.
  bool librarysThread = !OnKivmodsRunThread();
  if (librarysThread || libraryWatch.callInProgress.load()) {
    PassToLibrarysHandler(signalNumber, info, context);
  }
  // A child the library forked ends as the library has it end, untold.
  if (!InKivmodsProcess()) return EndBySignal(signalNumber);
  char line[LONGEST_WATCH_LINE + 1];
  ModuleSpot spot = {};
  CrashFacts facts = FactsOf(signalNumber, info, context, &spot);
  size_t length = librarysThread ? ComposeThreadCrashLine(line, sizeof line - 1, facts)
                                 : ComposeCrashLine(line, sizeof line - 1, facts);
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
  size_t length = InKivmodsProcess() ? ComposeInterruptionLine(line, sizeof line - 1,
                                                               InterruptionWords(signalNumber))
                                     : 0;
  if (length > 0) TellOnStandardError(line, length);
  EndBySignal(signalNumber);
}

void EndAfterTheRunThreadEnded(void) {
  char line[LONGEST_WATCH_LINE + 1];
  size_t length = ComposeRunThreadEndLine(line, sizeof line - 1);
  TellOnStandardError(line, length);
  EndPastEverything(STATUS_ENDED_BY_LIBRARY > 255 ? 255
                                                  : static_cast<int>(STATUS_ENDED_BY_LIBRARY));
}

void EndIfTheLibraryEndsTheProcess(void) {
  char line[LONGEST_WATCH_LINE + 1];
  size_t length = OnKivmodsRunThread() ? ComposeExitLine(line, sizeof line - 1)
                                       : ComposeThreadExitLine(line, sizeof line - 1);
  if (length == 0 || !InKivmodsProcess()) return;
  TellOnStandardError(line, length);
  EndPastEverything(STATUS_ENDED_BY_LIBRARY > 255 ? 255
                                                  : static_cast<int>(STATUS_ENDED_BY_LIBRARY));
}

// exit() from inside a call runs this before the C library flushes its
// streams: the run's status would otherwise be the library's, which may
// be 0 for a run that never finished. In a child the library forked, the
// copy of what Kivmod printed is the parent's to write, not the child's.
// Kivmod's own end, on its thread between calls, costs nothing here.
static void OnExit(void) {
  if (OnKivmodsRunThread() && !libraryWatch.callInProgress.load()) return;
  if (!InKivmodsProcess()) {
    DiscardOutput();
    return;
  }
  EndIfTheLibraryEndsTheProcess();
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
  for (size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i) {
    __sigaction(FAULT_SIGNALS[i], &action, &actionsBeforeKivmod[i]);
  }
  ForgetLibrarysSignalHandlers();
  faultsWatched = true;

  // A signal the caller ignores (nohup, a background job) stays ignored:
  // one system call for each signal, and a second only then.
  action.sa_flags = SA_ONSTACK;
  action.sa_handler = OnInterruption;
  for (int interruption : INTERRUPTION_SIGNALS) {
    struct sigaction previous = {};
    if (__sigaction(interruption, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      __sigaction(interruption, &previous, nullptr);
    }
  }
  atexit(OnExit);
}

// One C library serves Kivmod and the library alike: its SIGABRT is watched already.
void WatchLoadedLibrary(HMODULE /*library*/) {}
