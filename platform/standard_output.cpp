// The run's standard output: one buffer, the text's line ends added as it
// is copied in, written out a buffer at a time or, on a terminal, a line at
// a time (standard_output.h).
#include "standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform.h"

struct OutputBuffer {
  char bytes[65536];
  size_t used;
  bool textMode;    // each LF goes out as CR LF
  bool lineByLine;  // on a terminal: written out at each line's end
  bool anyFailed;   // a write has failed, and lastError says why
  int lastError;
};
// The process's, not the run's: the fault handlers write it out with no
// argument of Kivmod's.
static OutputBuffer output;
// Whether the run's thread is adding text, whether a thread is writing the
// buffer out, and whether another thread has taken the buffer for good
// (FlushOutputFromAnotherThread).
static std::atomic<bool> adding;
static std::atomic<bool> writing;
static std::atomic<bool> takenForGood;

void FlushOutput(void) {
  size_t pending = output.used;
  if (pending == 0) return;
  // Emptied once written, and only then said to be written: a thread that
  // ends while it writes (Wine ends one whose stack overflowed, even in the
  // handler telling it) leaves the bytes to whoever flushes next, the
  // notices' thread among them, and a thread that flushes meanwhile waits
  // rather than write them twice.
  writing.store(true);
  bool written = WriteStandardOutputBytes(output.bytes, pending);
  output.used = 0;
  writing.store(false);
  if (!written) {
    output.anyFailed = true;
    output.lastError = errno;
  }
}

bool OutputWrittenInFull(int* error) {
  FlushOutput();
  *error = output.anyFailed ? output.lastError : 0;
  return !output.anyFailed;
}

// A thread of the library's may end the process between calls, when no
// handler of Kivmod's tells it: what was printed goes out all the same, as
// the C runtime's streams would have written theirs. At Kivmod's own end
// nothing waits any more.
static void FlushOutputAtExit(void) { FlushOutput(); }

void OpenStandardOutput(bool textMode) {
  KeepStandardOutput();
  DWORD mode = 0;
  output.textMode = textMode;
  output.lineByLine = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  atexit(FlushOutputAtExit);
}

// Copies `length` bytes that hold no line end, writing the buffer out
// whenever it fills.
static void Append(const char* bytes, size_t length) {
  while (length > 0) {
    size_t room = sizeof output.bytes - output.used;
    if (room == 0) {
      FlushOutput();
      room = sizeof output.bytes;
    }
    size_t piece = length < room ? length : room;
    memcpy(output.bytes + output.used, bytes, piece);
    output.used += piece;
    bytes += piece;
    length -= piece;
  }
}

void FlushOutputFromAnotherThread(void) {
  takenForGood.store(true);
  // About a second of spinning at most, for the run's thread to finish
  // adding text or writing it out (past that, it is taken to have ended
  // there): a crash handler has no sleep of the system's here that both
  // systems share.
  for (long spins = 0; (adding.load() || writing.load()) && spins < 2000000000L; ++spins) {
  }
  FlushOutput();
}

void DiscardOutput(void) { output.used = 0; }

void WriteOutput(const char* text, size_t length) {
  adding.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (takenForGood.load(std::memory_order_relaxed)) {
    adding.store(false, std::memory_order_relaxed);
    return;
  }
  bool lineEnded = false;
  while (length > 0) {
    const auto* lineEnd = static_cast<const char*>(memchr(text, '\n', length));
    size_t before = lineEnd ? static_cast<size_t>(lineEnd - text) : length;
    Append(text, before);
    if (!lineEnd) break;
    Append(output.textMode ? "\r\n" : "\n", output.textMode ? 2 : 1);
    lineEnded = true;
    text += before + 1;
    length -= before + 1;
  }
  if (lineEnded && output.lineByLine) FlushOutput();
  adding.store(false, std::memory_order_release);
}
