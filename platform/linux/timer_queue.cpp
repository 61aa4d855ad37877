#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <csignal>

#include "windows_shim.h"

// A timer of the default queue, run as Windows runs it: on one thread of
// its own for the timer's whole life, which sleeps until each expiry and
// calls the callback there. A POSIX SIGEV_THREAD timer would start a new
// thread at every expiry, each allocating as it starts, so that what a run
// costs would grow with how long it lasts. The thread blocks every signal:
// an interruption of the run is handled by the thread that may be waiting
// in the library, never cut short on the timer's.
struct QueueTimer {
  pthread_t thread;
  WAITORTIMERCALLBACK callback;
  void* parameter;
  DWORD dueTime;
  DWORD period;
  bool used;
};

// Kivmod sets one timer; a few leave room for tests.
static QueueTimer timers[4];

static void AddMilliseconds(timespec* when, DWORD milliseconds) {
  when->tv_sec += static_cast<time_t>(milliseconds / 1000);
  when->tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (when->tv_nsec >= 1000000000L) {
    when->tv_sec += 1;
    when->tv_nsec -= 1000000000L;
  }
}

// Expiries keep to the timer's own schedule: a callback that takes long
// delays the next one, it does not shift all that follow.
static void* RunTimer(void* argument) {
  auto* timer = static_cast<QueueTimer*>(argument);
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  AddMilliseconds(&next, timer->dueTime);
  for (;;) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    // A deletion waits for a callback under way rather than cutting it short.
    int cancellable = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancellable);
    timer->callback(timer->parameter, TRUE);
    pthread_setcancelstate(cancellable, nullptr);
    if (timer->period == 0) return nullptr;
    AddMilliseconds(&next, timer->period);
  }
}

// cppcheck-suppress constParameter ; Windows' own signature
BOOL CreateTimerQueueTimer(HANDLE* timer, HANDLE queue, WAITORTIMERCALLBACK callback,
                           void* parameter, DWORD dueTime, DWORD period, ULONG /*flags*/) {
  if (!timer || queue || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QueueTimer* unused = nullptr;
  for (QueueTimer& candidate : timers) {
    if (!candidate.used) {
      unused = &candidate;
      break;
    }
  }
  if (!unused) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return FALSE;
  }
  unused->callback = callback;
  unused->parameter = parameter;
  unused->dueTime = dueTime;
  unused->period = period;
  // The thread starts with every signal blocked, which it inherits.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  int failed = pthread_create(&unused->thread, nullptr, RunTimer, unused);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (failed != 0) {
    SetLastErrorFromErrno(failed);
    return FALSE;
  }
  unused->used = true;
  *timer = unused;
  return TRUE;
}

// Returns once the timer's thread has ended, after any callback under way.
// cppcheck-suppress constParameter ; Windows' own signature
BOOL DeleteTimerQueueTimer(HANDLE /*queue*/, HANDLE timer, HANDLE /*completionEvent*/) {
  for (QueueTimer& candidate : timers) {
    if (&candidate == timer && candidate.used) {
      pthread_cancel(candidate.thread);
      pthread_join(candidate.thread, nullptr);
      candidate.used = false;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
