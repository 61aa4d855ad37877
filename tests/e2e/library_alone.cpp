// A control with none of Kivmod's code: a program that loads QCWWAN.dll,
// prints a line, calls QCWWANConnect and prints another, through the C
// library's own buffered standard output. What the library's faults do to
// it is what the system does, and what Kivmod does better is Kivmod's.
//
//   library_alone LIBRARY [SIGNAL_EVERY_MS]
//
// With SIGNAL_EVERY_MS, a timer's signal (with SA_RESTART, as a careful
// program sets it) comes at that interval, as Kivmod's notices once did.
#include <dlfcn.h>
#include <time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

static void OnTimer(int /*signalNumber*/) {}

static void SignalEvery(long milliseconds) {
  struct sigaction action = {};
  action.sa_handler = OnTimer;
  action.sa_flags = SA_RESTART;
  sigaction(SIGRTMIN, &action, nullptr);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
  itimerspec every = {};
  every.it_value.tv_sec = milliseconds / 1000;
  every.it_value.tv_nsec = (milliseconds % 1000) * 1000000L;
  every.it_interval = every.it_value;
  timer_settime(timer, 0, &every, nullptr);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) SignalEvery(strtol(argv[2], nullptr, 10));
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 3;
  typedef uint32_t (*Connect)(void);
  auto connect = reinterpret_cast<Connect>(dlsym(library, "QCWWANConnect"));
  if (!connect) return 4;
  printf("before\n");
  uint32_t status = connect();
  printf("after %u\n", status);
  dlclose(library);
  return 0;
}
