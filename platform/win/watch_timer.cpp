// The waiting notices' timer on Windows (watch_timer.h): a thread of its
// own that sleeps until each expiry. Windows has no timer that interrupts a
// thread, and a thread that starts while the library's initialisation runs
// waits for the loader's lock before it runs any code: so the thread starts
// before the library is first loaded, and StartWatchTimer returns only once
// it runs. It sleeps most of the run; a run pays for starting and ending it.
// It also waits on the run's own thread: a library that ends that thread
// inside a call (or Wine, ending a thread whose stack overflowed) leaves a
// process that nothing else would ever end.
#include <windows.h>

#include <atomic>

#include "library_watch.h"
#include "watch_timer.h"
#include "watch_timer_thread.h"

struct WatchTimer {
  HANDLE thread;
  HANDLE stop;       // set when the run ends
  HANDLE started;    // set by the thread once it runs
  HANDLE runThread;  // the thread that started the timer, which runs the phases
  WatchTimerExpiry expiry;
  DWORD firstDelay;
  std::atomic<DWORD> threadId;  // 0 while none runs
};
// Static, as the Linux timer's must be: one timer for the process, started
// and stopped through functions without a state of their own.
static WatchTimer watchTimer;

// The timer's thread needs only a little stack: the expiry composes one line.
static const SIZE_T TIMER_STACK_SIZE = 65536;

static DWORD WINAPI RunWatchTimer(void* /*parameter*/) {
  DWORD delay = watchTimer.firstDelay;
  watchTimer.threadId.store(GetCurrentThreadId());
  SetEvent(watchTimer.started);
  HANDLE waits[2] = {watchTimer.stop, watchTimer.runThread};
  DWORD count = watchTimer.runThread ? 2 : 1;
  for (;;) {
    DWORD woke = WaitForMultipleObjects(count, waits, FALSE, delay);
    if (woke == WAIT_TIMEOUT) {
      delay = watchTimer.expiry();
    } else if (woke == WAIT_OBJECT_0 + 1) {
      EndAfterTheRunThreadEnded();
    } else {
      return 0;
    }
  }
}

static void CloseIfOpen(HANDLE* handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

bool StartWatchTimer(WatchTimerExpiry expiry, uint32_t milliseconds) {
  watchTimer.expiry = expiry;
  watchTimer.firstDelay = milliseconds;
  watchTimer.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  watchTimer.started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Without it the timer still gives its notices.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                       &watchTimer.runThread, SYNCHRONIZE, FALSE, 0)) {
    watchTimer.runThread = nullptr;
  }
  if (watchTimer.stop && watchTimer.started) {
    watchTimer.thread = CreateThread(nullptr, TIMER_STACK_SIZE, RunWatchTimer, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (watchTimer.thread) WaitForSingleObject(watchTimer.started, INFINITE);
  CloseIfOpen(&watchTimer.started);
  if (watchTimer.thread) return true;
  CloseIfOpen(&watchTimer.stop);
  CloseIfOpen(&watchTimer.runThread);
  return false;
}

void StopWatchTimer(void) {
  if (!watchTimer.thread) return;
  SetEvent(watchTimer.stop);
  WaitForSingleObject(watchTimer.thread, INFINITE);
  watchTimer.threadId.store(0);
  CloseIfOpen(&watchTimer.thread);
  CloseIfOpen(&watchTimer.stop);
  CloseIfOpen(&watchTimer.runThread);
}

bool OnWatchTimerThread(void) { return GetCurrentThreadId() == watchTimer.threadId.load(); }

// The tick count is read from memory the system keeps up to date, without a
// system call, to within a tick of its clock (about 16 ms).
uint32_t WatchClockMilliseconds(void) { return GetTickCount(); }

// As the C runtime writes standard error, with CR LF, but without its lock.
void WriteWatchLine(const char* line, size_t length) {
  char text[512];
  if (length > sizeof text - 2) length = sizeof text - 2;
  for (size_t i = 0; i < length; ++i) text[i] = line[i];
  text[length] = '\r';
  text[length + 1] = '\n';
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  const char* left = text;
  DWORD toWrite = static_cast<DWORD>(length + 2);
  while (toWrite > 0) {
    DWORD written = 0;
    if (!WriteFile(errors, left, toWrite, &written, nullptr) || written == 0) return;
    left += written;
    toWrite -= written;
  }
}
