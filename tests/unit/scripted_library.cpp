#include "scripted_library.h"

#include <algorithm>
#include <cstring>

#include "fake_platform.h"
#include "library_watch.h"
#include "modem_library.h"

FakeLibraryScript fakeLibrary;
std::vector<std::string> fakeCalls;
std::vector<std::string> callsInProgress;

static void NoteCallInProgress(void) {
  const char* call = libraryWatch.callInProgress.load();
  callsInProgress.push_back(call ? call : "(none)");
}

static int fakeModule;  // its address is the handle

static uint32_t MODEM_LIBRARY_CALL FakeGetConnectedDeviceID(uint32_t size, char* deviceId) {
  fakeCalls.push_back("QCWWANGetConnectedDeviceID");
  NoteCallInProgress();
  if (fakeLibrary.fillDeviceIdWithoutTerminator) {
    memset(deviceId, 'x', size);
  } else {
    strncpy(deviceId, fakeLibrary.deviceId.c_str(), size);
  }
  return fakeLibrary.deviceIdStatus;
}

static uint32_t MODEM_LIBRARY_CALL FakeConnect(void) {
  fakeCalls.push_back("QCWWANConnect");
  NoteCallInProgress();
  return fakeLibrary.connectStatus;
}

static uint32_t MODEM_LIBRARY_CALL FakeDisconnect(void) {
  fakeCalls.push_back("QCWWANDisconnect");
  NoteCallInProgress();
  return fakeLibrary.disconnectStatus;
}

static uint32_t MODEM_LIBRARY_CALL FakeUnused(void) { return 0; }

static HMODULE LoadScripted(const char* name, DWORD flags) {
  NoteCallInProgress();
  if ((flags & fakeLibrary.refusedLoadFlags) != 0) {
    fakeCalls.push_back(std::string("LoadLibraryExA ") + name + " refused");
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  fakeCalls.push_back(std::string("LoadLibraryExA ") + name);
  const std::vector<std::string>& names = fakeLibrary.loadableNames;
  return std::find(names.begin(), names.end(), name) != names.end() ? &fakeModule : nullptr;
}

static FARPROC ResolveScripted(HMODULE module, const char* name) {
  fakeCalls.push_back(std::string("GetProcAddress ") + name);
  if (module != &fakeModule || fakeLibrary.missingExport == name) return nullptr;
  if (strcmp(name, "QCWWANGetConnectedDeviceID") == 0) return AsProc(FakeGetConnectedDeviceID);
  if (strcmp(name, "QCWWANConnect") == 0) return AsProc(FakeConnect);
  if (strcmp(name, "QCWWANDisconnect") == 0) return AsProc(FakeDisconnect);
  return AsProc(FakeUnused);
}

static void FreeScripted(HMODULE) {
  fakeCalls.push_back("FreeLibrary");
  NoteCallInProgress();
}

void ResetFakeLibrary(void) {
  fakeLibrary = FakeLibraryScript();
  fakeCalls.clear();
  callsInProgress.clear();
  fakePlatform = FakePlatform();
  fakePlatform.loadLibrary = LoadScripted;
  fakePlatform.getProcAddress = ResolveScripted;
  fakePlatform.freeLibrary = FreeScripted;
}
