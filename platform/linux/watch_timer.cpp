// The waiting notices' timer on Linux (watch_timer.h): a thread of its own
// that sleeps on the monotonic clock until each expiry and writes the
// notices itself. A signal would reach whichever thread it found, the
// library's among them, and cut short any sleep or poll in progress there:
// so no signal of the timer's exists, and the thread blocks every signal,
// leaving the run's signals to the threads they were meant for.
//
// Its stack is a static buffer, so that starting it maps no memory, and it
// sleeps on a futex that ending the run wakes: a run pays for starting and
// joining one thread, and nothing per call into the library.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "library_watch.h"
#include "watch_timer.h"

struct WatchTimer {
  pthread_t thread;
  // The thread that started the timer, which runs the phases: a library
  // that ends it inside a call (pthread_exit) leaves a process that nothing
  // else would ever end. Looked at at each expiry.
  pthread_t runThread;
  // Set when the run ends; the thread sleeps on it.
  std::atomic<uint32_t> stop;
  WatchTimerExpiry expiry;
  uint32_t firstDelay;
  bool running;
};
// Static, as the Windows timer's is: one timer for the process, started and
// stopped through functions without a state of their own.
static WatchTimer watchTimer;

// The expiry composes one line in a few hundred bytes; the C library puts
// the thread's own control block at the top of it.
alignas(64) static char timerStack[65536];

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is 32 bits");

static timespec Later(const timespec& from, uint32_t milliseconds) {
  timespec when = from;
  when.tv_sec += static_cast<time_t>(milliseconds / 1000);
  when.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (when.tv_nsec >= 1000000000L) {
    when.tv_sec += 1;
    when.tv_nsec -= 1000000000L;
  }
  return when;
}

// Sleeps until `deadline` on the monotonic clock, or until the run ends.
// The deadline is absolute, so that a wake-up for nothing sleeps again only
// as long as is left.
static void SleepUntil(const timespec& deadline) {
  while (watchTimer.stop.load(std::memory_order_acquire) == 0) {
    long slept = syscall(SYS_futex, &watchTimer.stop, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0,
                         &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    if (slept != 0 && errno == ETIMEDOUT) return;
  }
}

static void* RunWatchTimer(void* /*parameter*/) {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec deadline = Later(now, watchTimer.firstDelay);
  for (;;) {
    SleepUntil(deadline);
    if (watchTimer.stop.load(std::memory_order_acquire) != 0) return nullptr;
    // The main thread can be joined once it has ended, as any other can.
    if (pthread_tryjoin_np(watchTimer.runThread, nullptr) == 0) EndAfterTheRunThreadEnded();
    uint32_t next = watchTimer.expiry();
    clock_gettime(CLOCK_MONOTONIC, &now);
    deadline = Later(now, next);
  }
}

bool StartWatchTimer(WatchTimerExpiry expiry, uint32_t milliseconds) {
  watchTimer.expiry = expiry;
  watchTimer.runThread = pthread_self();
  watchTimer.firstDelay = milliseconds;
  watchTimer.stop.store(0, std::memory_order_relaxed);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  sigset_t everySignal;
  sigfillset(&everySignal);
  // The C library blocks every signal while it starts a thread anyway: the
  // thread starts with them blocked, at no cost of its own.
  bool ready = pthread_attr_setstack(&attributes, timerStack, sizeof timerStack) == 0 &&
               pthread_attr_setsigmask_np(&attributes, &everySignal) == 0;
  watchTimer.running =
      ready && pthread_create(&watchTimer.thread, &attributes, RunWatchTimer, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  return watchTimer.running;
}

// Returns once the thread has ended: nothing of it is left, and the run may
// start another.
void StopWatchTimer(void) {
  if (!watchTimer.running) return;
  watchTimer.stop.store(1, std::memory_order_release);
  syscall(SYS_futex, &watchTimer.stop, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
  pthread_join(watchTimer.thread, nullptr);
  watchTimer.running = false;
}

// The coarse clock is read without a system call, to within a tick of the
// kernel's (a few milliseconds).
uint32_t WatchClockMilliseconds(void) {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000U +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000U);
}

void WriteWatchLine(const char* line, size_t length) {
  char text[512];
  if (length > sizeof text - 1) length = sizeof text - 1;
  for (size_t i = 0; i < length; ++i) text[i] = line[i];
  text[length] = '\n';
  const char* left = text;
  size_t toWrite = length + 1;
  while (toWrite > 0) {
    ssize_t written = write(STDERR_FILENO, left, toWrite);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    left += written;
    toWrite -= static_cast<size_t>(written);
  }
}
