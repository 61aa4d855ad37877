#include "fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "library_search.h"
#include "modem_library.h"

FakeLibraryScript fakeLibrary;
std::vector<std::string> fakeCalls;

static int fakeModule;  // its address is the handle

void ResetFakeLibrary(void) {
  fakeLibrary = FakeLibraryScript();
  fakeCalls.clear();
}

static uint32_t QCWWAN_CALL FakeGetConnectedDeviceID(uint32_t size, char* deviceId) {
  fakeCalls.push_back("QCWWANGetConnectedDeviceID");
  if (fakeLibrary.fillDeviceIdWithoutTerminator) {
    memset(deviceId, 'x', size);
  } else {
    strncpy(deviceId, fakeLibrary.deviceId.c_str(), size);
  }
  return fakeLibrary.deviceIdStatus;
}

static uint32_t QCWWAN_CALL FakeConnect(void) {
  fakeCalls.push_back("QCWWANConnect");
  return fakeLibrary.connectStatus;
}

static uint32_t QCWWAN_CALL FakeDisconnect(void) {
  fakeCalls.push_back("QCWWANDisconnect");
  return fakeLibrary.disconnectStatus;
}

static uint32_t QCWWAN_CALL FakeUnused(void) { return 0; }

HMODULE LoadLibraryA(const char* name) {
  fakeCalls.push_back(std::string("LoadLibraryA ") + name);
  const std::vector<std::string>& names = fakeLibrary.loadableNames;
  return std::find(names.begin(), names.end(), name) != names.end() ? &fakeModule : nullptr;
}

template <typename Entry>
static FARPROC AsProc(Entry entry) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(entry));
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  fakeCalls.push_back(std::string("GetProcAddress ") + name);
  if (module != &fakeModule || fakeLibrary.missingExport == name) return nullptr;
  if (strcmp(name, "QCWWANGetConnectedDeviceID") == 0) return AsProc(FakeGetConnectedDeviceID);
  if (strcmp(name, "QCWWANConnect") == 0) return AsProc(FakeConnect);
  if (strcmp(name, "QCWWANDisconnect") == 0) return AsProc(FakeDisconnect);
  return AsProc(FakeUnused);
}

DWORD GetModuleFileNameA(HMODULE, char* fileName, DWORD size) {
  return static_cast<DWORD>(snprintf(fileName, size, "fake/QCWWAN.dll"));
}

void ExplainLoadFailure(const char* location, char* sentence, size_t capacity) {
  snprintf(sentence, capacity, "%s: not found", location);
}

BOOL FreeLibrary(HMODULE) {
  fakeCalls.push_back("FreeLibrary");
  return TRUE;
}
