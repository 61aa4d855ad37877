// A scripted stand-in for the platform's dynamic loading and for the library
// behind it, recording every call the binding makes.
#pragma once

#include <string>
#include <vector>

struct FakeLibraryScript {
  std::vector<std::string> loadableNames;  // LoadLibraryA succeeds for these
  std::string missingExport;               // GetProcAddress gives null for this one
  unsigned connectStatus = 0;
  unsigned disconnectStatus = 0;
  unsigned deviceIdStatus = 0;
  std::string deviceId;  // what the identifier query writes
  bool fillDeviceIdWithoutTerminator = false;
};

extern FakeLibraryScript fakeLibrary;
extern std::vector<std::string> fakeCalls;

void ResetFakeLibrary(void);
