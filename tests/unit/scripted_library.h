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
};

extern FakeLibraryScript fakeLibrary;
extern std::vector<std::string> fakeCalls;

// Starts a new script and installs it in the fake platform.
void ResetFakeLibrary(void);
