// The waiting notices' timer on Linux (watch_timer.h): a POSIX timer that
// fires by a real-time signal. A run costs three system calls for it and no
// thread, and the signal comes only when a notice may be due, at most every
// ten seconds of a long run: a run that ends within them never sees it.
// SA_RESTART resumes what the library was doing in a read, a write or a
// lock when the signal lands in it; a sleep or a poll returns early, as it
// may for any signal, and a library that waits in one goes on waiting.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "watch_timer.h"

// A real-time signal: the C library, the loader and the usual libraries use
// none this high, and its default action would end the process, which a
// stray one never meets since the handler stays for the process's life.
static int TimerSignal(void) { return SIGRTMIN + 6; }

struct WatchTimer {
  timer_t id;
  // Read by the handler, which may run on another thread: null once stopped.
  std::atomic<WatchTimerExpiry> expiry;
  bool handlerInstalled;
};
// Static: its signal handler is called with no argument of Kivmod's.
static WatchTimer watchTimer;

static void Arm(uint32_t milliseconds) {
  itimerspec when = {};
  when.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  if (milliseconds == 0) when.it_value.tv_nsec = 1;  // zero would disarm it
  timer_settime(watchTimer.id, 0, &when, nullptr);
}

// The code the signal lands in may read errno right after.
static void OnExpiry(int /*signalNumber*/) {
  int savedErrno = errno;
  WatchTimerExpiry expiry = watchTimer.expiry.load(std::memory_order_acquire);
  if (expiry) Arm(expiry());
  errno = savedErrno;
}

bool StartWatchTimer(WatchTimerExpiry expiry, uint32_t milliseconds) {
  if (!watchTimer.handlerInstalled) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    action.sa_handler = OnExpiry;
    if (sigaction(TimerSignal(), &action, nullptr) != 0) return false;
    watchTimer.handlerInstalled = true;
  }
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = TimerSignal();
  if (timer_create(CLOCK_MONOTONIC, &event, &watchTimer.id) != 0) return false;
  watchTimer.expiry.store(expiry, std::memory_order_release);
  Arm(milliseconds);
  return true;
}

// A signal already on its way finds no expiry and does nothing.
void StopWatchTimer(void) {
  if (!watchTimer.expiry.exchange(nullptr, std::memory_order_acq_rel)) return;
  timer_delete(watchTimer.id);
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
