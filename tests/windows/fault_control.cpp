// A control with none of Kivmod's code: does Wine itself deliver a fault the
// way a case of library_faults_test.cpp counts on? Each mode sets up the
// one thing the case needs of the system, makes the fault, and on standard
// error says "control: " and what saw it, then ends with 77. Anything else
// (another status, no line) is Wine's own doing, and the case that needs
// the mode is skipped with the reason rather than failed.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const UINT DELIVERED = 77;

static int* volatile nowhere = nullptr;

static void Say(const char* what) {
  char line[128];
  int length = snprintf(line, sizeof line, "control: %s\r\n", what);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
}

static LONG WINAPI Filter(EXCEPTION_POINTERS* exception) {
  char what[64];
  snprintf(what, sizeof what, "the filter saw 0x%08lX",
           static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  Say(what);
  TerminateProcess(GetCurrentProcess(), DELIVERED);
  return EXCEPTION_EXECUTE_HANDLER;
}

// A filter that ends the process as a library's may, and a hook of the
// process's end that must still run.
static LONG WINAPI FilterThatExits(EXCEPTION_POINTERS* /*exception*/) { ExitProcess(0); }

static void WINAPI OnFiberDataFreed(void* /*data*/) {
  Say("the process's end was seen after the filter exited");
  TerminateProcess(GetCurrentProcess(), DELIVERED);
}

static void __cdecl OnAbort(int /*signalNumber*/) {
  Say("SIGABRT was raised on the other thread");
  TerminateProcess(GetCurrentProcess(), DELIVERED);
}

static DWORD WINAPI WriteThroughNull(void* /*unused*/) {
  *nowhere = 1;
  return 0;
}

static DWORD WINAPI Abort(void* /*unused*/) { abort(); }

static DWORD WINAPI Idle(void* /*unused*/) {
  Sleep(INFINITE);
  return 0;
}

// As in Kivmod's run, a thread waits beside the run's (the waiting
// notices' timer) while a third one faults.
static void OnAnotherThread(LPTHREAD_START_ROUTINE fault) {
  HANDLE idle = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
  if (idle) CloseHandle(idle);
  HANDLE thread = CreateThread(nullptr, 0, fault, nullptr, 0, nullptr);
  if (thread) WaitForSingleObject(thread, 30000);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (strcmp(mode, "filter_on_another_thread") == 0) {
    // The top-level filter sees an access violation on a thread other than the main one.
    SetUnhandledExceptionFilter(Filter);
    OnAnotherThread(WriteThroughNull);
  } else if (strcmp(mode, "abort_on_another_thread") == 0) {
    // The C runtime's SIGABRT handler is the process's, whichever thread aborts.
    signal(SIGABRT, OnAbort);
    OnAnotherThread(Abort);
  } else if (strcmp(mode, "filter_that_exits") == 0) {
    // ExitProcess inside the top-level filter ends the process as it always
    // does: the fiber-local data of the thread is let go of.
    DWORD index = FlsAlloc(OnFiberDataFreed);
    if (index != FLS_OUT_OF_INDEXES) FlsSetValue(index, &index);
    SetUnhandledExceptionFilter(FilterThatExits);
    WriteThroughNull(nullptr);
  } else {
    fprintf(stderr, "control: no mode %s\n", mode);
    return 2;
  }
  Say("nothing saw the fault");
  return 1;
}
