#include "library_call_watch.h"

#include <cstdio>
#include <cstdlib>

#include "platform.h"

// The waiting notices run on the timer's own thread, once a second for the
// whole run, and count the seconds the same call has lasted: the calls
// themselves only store their name and count, which costs nothing beside
// a listing of 100,000 entries. The timer is the process's, started at the
// first call and never stopped, so its state is static rather than the
// binding's: it fires on after the run that started it has returned and its
// binding is gone, and learns of the call in progress from libraryWatch,
// which the fault handlers read too.
struct WaitingNotices {
  uint32_t callSeen;       // the serial of the call the seconds are counted for
  uint32_t secondsInCall;  // whole seconds seen since that call began
  uint32_t nextNotice;     // the second of that call that gets the next line
};
// Touched by the timer's thread alone.
static WaitingNotices notices;
// Touched by the run's thread alone: one timer for the whole process.
static bool waitingNoticesStarted;

static void CALLBACK CountASecond(void* /*parameter*/, BOOLEAN /*fired*/) {
  if (!libraryWatch.callInProgress.load(std::memory_order_acquire)) return;
  uint32_t serial = libraryWatch.callSerial.load(std::memory_order_acquire);
  if (serial != notices.callSeen) {
    // The call began within the last second.
    notices.callSeen = serial;
    notices.secondsInCall = 0;
    notices.nextNotice = FIRST_WAITING_NOTICE_SECONDS;
    return;
  }
  if (++notices.secondsInCall < notices.nextNotice) return;
  char line[LONGEST_WATCH_LINE];
  if (ComposeWaitingLine(line, sizeof line, notices.nextNotice) > 0) {
    fprintf(stderr, "%s\n", line);
  }
  notices.nextNotice += WAITING_NOTICE_INTERVAL_SECONDS;
}

// A second, or what the tests make of it; 0 for no notices at all.
static DWORD MillisecondsPerSecond(void) {
  const char* configured = getenv(TEST_SECOND_VARIABLE);
  if (!configured || !configured[0]) return 1000;
  char* end = nullptr;
  unsigned long milliseconds = strtoul(configured, &end, 10);
  return *end == '\0' && milliseconds <= 1000 ? static_cast<DWORD>(milliseconds) : 1000;
}

// A system without timers leaves the notices out; nothing else depends on them.
static void StartWaitingNotices(void) {
  waitingNoticesStarted = true;
  DWORD second = MillisecondsPerSecond();
  if (second == 0) return;
  HANDLE timer = nullptr;
  CreateTimerQueueTimer(&timer, nullptr, CountASecond, nullptr, second, second,
                        WT_EXECUTEINTIMERTHREAD);
}

void EnterLibraryCall(const char* what) {
  uint32_t serial = libraryWatch.callSerial.load(std::memory_order_relaxed) + 1;
  libraryWatch.callSerial.store(serial, std::memory_order_release);
  libraryWatch.callInProgress.store(what, std::memory_order_release);
  if (!waitingNoticesStarted) StartWaitingNotices();
}

void LeaveLibraryCall(void) {
  libraryWatch.callInProgress.store(nullptr, std::memory_order_release);
  for (LentBufferFence& fence : libraryWatch.fences) {
    fence.lentSize.store(0, std::memory_order_relaxed);
  }
}
