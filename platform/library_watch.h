// What the closed library is doing at this moment, kept where the handlers
// of its faults can read it, and the lines they tell it in.
//
// A crash, an interruption or an exit() inside QCWWAN.dll reaches Kivmod in
// a signal handler (Linux), an unhandled-exception filter, a console control
// handler, a C runtime signal handler or an atexit function (Windows). The
// system calls each of them with no argument of Kivmod's, so whatever they
// must know can only be static state: this record is all of it. The binding
// writes it around every call into the library (modem/library_call_watch.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kivmod_statuses.h"
#include "platform.h"

// The buffers Kivmod lends the library, one of each kind; each ends where a
// no-access guard page begins.
enum class LentBuffer : unsigned { DeviceId, StorePath, Path, Values };
constexpr unsigned LENT_BUFFER_KINDS = 4;

struct LentBufferFence {
  // The guard page after the buffer, or null where the system gave none.
  const char* guardPage;
  // What is lent to the call in progress; 0 when this buffer is not lent to it.
  std::atomic<uint32_t> lentSize;
};

struct LibraryWatch {
  // The call in progress: an entry point's name, LIBRARY_LOADING or
  // LIBRARY_UNLOADING; null between calls.
  std::atomic<const char*> callInProgress;
  // Counts the calls, so that a long call's notices tell one call from the next.
  std::atomic<uint32_t> callSerial;
  size_t guardPageSize;
  LentBufferFence fences[LENT_BUFFER_KINDS];
  // The last exception raised while the library was loaded or unloaded, and
  // the serial of that load or unload: a loader may catch what escapes the
  // library's initialisation or clean-up (Wine's does), leaving a failed load
  // or nothing at all to show for it (Windows only).
  std::atomic<uint32_t> raisedCode;
  std::atomic<uint32_t> raisedInCall;
  // The loaded library's file version as the crash line gives it
  // ("1.0.7.12"), empty while none is known: written between calls, once
  // the library is loaded, and emptied before each load.
  char libraryVersion[24];
};
extern LibraryWatch libraryWatch;
static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a signal handler may read the record only if no lock guards it");

// What callInProgress holds while the library is loaded or unloaded: its
// initialisation and clean-up run then.
extern const char LIBRARY_LOADING[];
extern const char LIBRARY_UNLOADING[];
// Whether the call in progress is the library's loading or unloading rather
// than an entry point: told by the address, as a fault handler can.
inline bool IsLoadingOrUnloading(const char* call) {
  return call == LIBRARY_LOADING || call == LIBRARY_UNLOADING;
}

// Installs the handlers that see the library end a run: a crash, an
// interruption, or exit() from inside a call. Once, before the first load;
// each tells what was going on in one line on standard error, after
// standard output has been flushed. A crash then ends the process as the
// system would (Linux: by the same signal; Windows: with the exception
// code, without a debugger or an error dialog). On Windows the process's
// end itself is watched too: however it ends inside a call (another C
// runtime's exit, ExitProcess), Kivmod's own detach hook tells it and ends
// with STATUS_ENDED_BY_LIBRARY.
void WatchForLibraryFaults(void);

// After each load of `library`: a C runtime of the library's own
// (ucrtbase.dll, msvcr*.dll), loaded with it, tells Kivmod of an abort() in
// it as Kivmod's own does, before it ends the process its own way (on
// Windows 8 and later a fail-fast nothing can see); and on Windows an
// unhandled-exception filter the library set for itself leaves Kivmod's in
// place, to be called after it. Nothing on Linux, which has one C library
// and signal handlers rather than filters.
void WatchLoadedLibrary(HMODULE library);

// The exception the library raised during the load or unload that has just
// returned; 0 for none.
uint32_t ExceptionRaisedInLastLoadOrUnload(void);

// How the library touched a page it must not: a fault's address says where.
enum class FaultAccess { Unknown, Read, Write, Execute };

// What the system tells of a crash, for its line.
struct CrashFacts {
  // The fault in words: "access violation".
  const char* words;
  // The address the faulting instruction touched, told when `access` is
  // known (null is an address like any other there), and checked against
  // the lent buffers' guard pages when it is not null.
  const void* accessed;
  FaultAccess access;
  // Where the faulting instruction lies: the module found to hold it
  // (loaded_modules.h), or else its bare address; neither when null.
  const void* instruction;
  const char* module;
  uintptr_t offset;
  // Whether that module is the library itself, whose version the line gives.
  bool inLibrary;
};

// The lines, without a line end, in a buffer of the caller's: no allocation,
// no locks, no C library call, so that a signal handler may use them. Each
// returns the line's length, or 0 when no call is in progress (the fault is
// not the library's, and its handler leaves it to the system).
//
// "Kivmod: QCWWAN.dll crashed in GetImageInfoA (access violation writing
// 0x00000000 at QCWWAN.dll+0x1a2b)": the fault, the address it touched, and
// the module and offset of the faulting instruction, which a vendor's
// support reads against the library's own build; with the library's
// version after its name when the instruction is the library's ("QCWWAN.dll
// 1.0.7.12 crashed in"). Each part is left out when the system does not
// tell it. When the address touched lies in the guard page after a lent
// buffer: "Kivmod: QCWWAN.dll wrote past the 410 bytes it was lent in
// GetImageInfoA (at msvcrt.dll+0x1a2b)".
size_t ComposeCrashLine(char* text, size_t capacity, const CrashFacts& facts);
// "Kivmod: a thread of QCWWAN.dll crashed (access violation ... at
// QCWWAN.dll+0x1a2b)": a crash on a thread the library started, which is no
// call's, whatever Kivmod's own thread is doing meanwhile. Always composes a
// line.
size_t ComposeThreadCrashLine(char* text, size_t capacity, const CrashFacts& facts);
// "Kivmod: a thread of QCWWAN.dll ended the process", between calls.
size_t ComposeThreadExitLine(char* text, size_t capacity);
// "Kivmod: QCWWAN.dll ended Kivmod's thread in UpgradeFirmwareA": the
// thread that runs the phases ended inside a call (ExitThread,
// pthread_exit, or Wine's end of a thread whose stack overflowed), leaving
// a process with nothing to go on with. Without a call in progress,
// "Kivmod: Kivmod's thread ended outside QCWWAN.dll". Always composes a line.
size_t ComposeRunThreadEndLine(char* text, size_t capacity);
// Tells that the run's thread has ended and ends the process with
// STATUS_ENDED_BY_LIBRARY, after what the run printed: called on the
// notices' thread, which is the one left to notice (watch_timer.h).
[[noreturn]] void EndAfterTheRunThreadEnded(void);
// "Kivmod: interrupted (Ctrl+C) while QCWWAN.dll was in QCWWANConnect";
// during UpgradeFirmwareA it adds that whether the change was requested is
// unknown.
size_t ComposeInterruptionLine(char* text, size_t capacity, const char* how);
// "Kivmod: QCWWAN.dll ended the process in GetImageInfoA".
size_t ComposeExitLine(char* text, size_t capacity);
// "Kivmod: still waiting for QCWWAN.dll in QCWWANConnect (10 s)", for the
// call in progress; 0 between calls.
size_t ComposeWaitingLine(char* text, size_t capacity, uint32_t seconds);

// A Windows exception code in words: "access violation"; a code raised by
// a program rather than a processor fault with the code in hex ("C++
// exception 0x20474343"); for a code without words of its own "exception
// 0xC0000409", written into `scratch`.
const char* ExceptionCodeWords(uint32_t code, char* scratch, size_t capacity);
// The longest line the composers make, its terminator included.
constexpr size_t LONGEST_WATCH_LINE = 256;
