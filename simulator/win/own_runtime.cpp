// A DLL of the simulated library's that uses a C runtime of its own,
// ucrtbase.dll, as a library built with Microsoft's compiler does: abort()
// and exit() here go through that runtime, not through the msvcrt.dll Kivmod
// shares with the rest of the simulator, so that whatever Kivmod hooks in
// its own runtime never sees them. Linked with -nostdlib against ucrtbase
// alone: MinGW's start-up code would bring msvcrt back in.
#include <windows.h>

#include <cstdlib>

extern "C" __declspec(dllexport) void SimAbortThroughOwnRuntime(void) { abort(); }

extern "C" __declspec(dllexport) void SimExitThroughOwnRuntime(int status) { exit(status); }

extern "C" BOOL WINAPI OwnRuntimeEntry(HINSTANCE /*module*/, DWORD /*reason*/,
                                       LPVOID /*reserved*/) {
  return TRUE;
}
