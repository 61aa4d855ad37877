// A scripted library behind the fake platform's dynamic loading, recording
// every load, lookup and call the binding makes.
#pragma once

#include <string>
#include <vector>

struct FakeLibraryScript {
  std::vector<std::string> loadableNames;  // LoadLibraryExA succeeds for these
  std::string missingExport;               // GetProcAddress gives null for this one
  unsigned connectStatus = 0;
  unsigned disconnectStatus = 0;
  unsigned deviceIdStatus = 0;
  std::string deviceId;  // what the identifier query writes
  bool fillDeviceIdWithoutTerminator = false;
  // Load flags refused as an invalid parameter, as Windows 7 without
  // KB2533623 refuses LOAD_LIBRARY_SEARCH_*.
  unsigned refusedLoadFlags = 0;
};

extern FakeLibraryScript fakeLibrary;
extern std::vector<std::string> fakeCalls;
// What the fault handlers were told was in progress at each load, call and
// unload, in order.
extern std::vector<std::string> callsInProgress;

// Starts a new script and installs it in the fake platform.
void ResetFakeLibrary(void);
