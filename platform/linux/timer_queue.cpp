#include <time.h>

#include <cerrno>
#include <csignal>

#include "windows_shim.h"

// A timer of the default queue, as a POSIX timer whose expiries run the
// callback on a thread of their own, as Windows runs it on its timer thread:
// no signal ever interrupts the thread that set it, which may be waiting in
// the library for something that a signal would cut short (EINTR).
struct QueueTimer {
  bool used;
  timer_t timer;
  WAITORTIMERCALLBACK callback;
  void* parameter;
};

// Kivmod sets one timer; a few leave room for tests.
static QueueTimer timers[4];

static void Expired(sigval value) {
  auto* timer = static_cast<QueueTimer*>(value.sival_ptr);
  timer->callback(timer->parameter, TRUE);
}

static timespec Milliseconds(DWORD milliseconds) {
  timespec span;
  span.tv_sec = static_cast<time_t>(milliseconds / 1000);
  span.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  return span;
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
  sigevent notification = {};
  notification.sigev_notify = SIGEV_THREAD;
  notification.sigev_notify_function = Expired;
  notification.sigev_value.sival_ptr = unused;
  if (timer_create(CLOCK_MONOTONIC, &notification, &unused->timer) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  itimerspec due = {};
  due.it_value = Milliseconds(dueTime == 0 ? 1 : dueTime);  // 0 would disarm it
  due.it_interval = Milliseconds(period);
  if (timer_settime(unused->timer, 0, &due, nullptr) != 0) {
    SetLastErrorFromErrno(errno);
    timer_delete(unused->timer);
    return FALSE;
  }
  unused->used = true;
  *timer = unused;
  return TRUE;
}

// cppcheck-suppress constParameter ; Windows' own signature
BOOL DeleteTimerQueueTimer(HANDLE /*queue*/, HANDLE timer, HANDLE /*completionEvent*/) {
  for (QueueTimer& candidate : timers) {
    if (&candidate == timer && candidate.used) {
      timer_delete(candidate.timer);
      candidate.used = false;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
