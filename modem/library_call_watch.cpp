#include "library_call_watch.h"

#include <cstdlib>

#include "library_lending.h"
#include "platform.h"
#include "watch_timer.h"

// The waiting notices come from one timer for the run (watch_timer.h),
// started before the library is first loaded: a call only stores its name,
// its serial number and the time it began, which costs nothing beside a
// listing of 100,000 entries. The timer fires only when a notice may be due:
// when the call in progress reaches its next notice, and otherwise every
// FIRST_WAITING_NOTICE_SECONDS, the soonest a call begun since could need
// one. Its expiry runs on the timer's own thread, so it learns of the call in
// progress from libraryWatch and keeps its own state in static storage.
struct WaitingNotices {
  uint32_t millisecondsPerSecond;  // a second, or what the tests make of it
  uint32_t callSeen;               // the serial of the call the notices are counted for
  uint32_t nextNotice;             // the second of that call that gets the next line
};
// Set before the timer starts, then touched by its expiries alone.
static WaitingNotices notices;
// When the call in progress began (WatchClockMilliseconds), written before
// its serial, which is released after it.
static std::atomic<uint32_t> callStartedAt;
// Touched by the run's thread alone.
static bool timerRunning;

static uint32_t OnWatchTimer(void) {
  const uint32_t second = notices.millisecondsPerSecond;
  const uint32_t soonestForANewCall = FIRST_WAITING_NOTICE_SECONDS * second;
  if (!libraryWatch.callInProgress.load(std::memory_order_acquire)) return soonestForANewCall;
  uint32_t serial = libraryWatch.callSerial.load(std::memory_order_acquire);
  uint32_t lasted = WatchClockMilliseconds() - callStartedAt.load(std::memory_order_relaxed);
  // A call that began meanwhile is looked at again shortly.
  if (serial != libraryWatch.callSerial.load(std::memory_order_acquire)) return second;
  if (serial != notices.callSeen) {
    notices.callSeen = serial;
    notices.nextNotice = FIRST_WAITING_NOTICE_SECONDS;
  }
  if (lasted >= notices.nextNotice * second) {
    char line[LONGEST_WATCH_LINE];
    size_t length = ComposeWaitingLine(line, sizeof line, notices.nextNotice);
    if (length > 0) WriteWatchLine(line, length);
    notices.nextNotice += WAITING_NOTICE_INTERVAL_SECONDS;
  }
  uint32_t due = notices.nextNotice * second;
  uint32_t untilDue = due > lasted ? due - lasted : 1;
  return untilDue < soonestForANewCall ? untilDue : soonestForANewCall;
}

// A second, or what the tests make of it; 0 for no notices at all.
static uint32_t MillisecondsPerSecond(void) {
  const char* configured = getenv(TEST_SECOND_VARIABLE);
  if (!configured || !configured[0]) return 1000;
  char* end = nullptr;
  unsigned long milliseconds = strtoul(configured, &end, 10);
  return *end == '\0' && milliseconds <= 1000 ? static_cast<uint32_t>(milliseconds) : 1000;
}

void StartWatchingLibraryCalls(void) {
  FenceLentBuffers(true);
  notices = {};
  notices.millisecondsPerSecond = MillisecondsPerSecond();
  uint32_t second = notices.millisecondsPerSecond;
  // A system without timers leaves the notices out; nothing else depends on them.
  if (second != 0)
    timerRunning = StartWatchTimer(OnWatchTimer, FIRST_WAITING_NOTICE_SECONDS * second);
}

void StopWatchingLibraryCalls(void) {
  if (timerRunning) StopWatchTimer();
  timerRunning = false;
  FenceLentBuffers(false);
}

void EnterLibraryCall(const char* what) {
  uint32_t serial = libraryWatch.callSerial.load(std::memory_order_relaxed) + 1;
  callStartedAt.store(WatchClockMilliseconds(), std::memory_order_relaxed);
  libraryWatch.callSerial.store(serial, std::memory_order_release);
  libraryWatch.callInProgress.store(what, std::memory_order_release);
}

void LeaveLibraryCall(void) {
  libraryWatch.callInProgress.store(nullptr, std::memory_order_release);
  for (LentBufferFence& fence : libraryWatch.fences) {
    fence.lentSize.store(0, std::memory_order_relaxed);
  }
}
