// Reads the fuzzer's bytes as the simulator's state file. Whatever they
// hold, the reader either accepts a whole state or names what is wrong, and
// never reads past them. An accepted state has every setting, each valid;
// written back, it reads as the same state and the same module.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim_state.h"

namespace {

void Require(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "violated: %s\n", what);
    abort();
  }
}

bool SameModule(const SimModule& a, const SimModule& b) {
  return a.attached == b.attached && a.deviceId == b.deviceId &&
         a.connectStatus == b.connectStatus &&
         memcmp(&a.firmware, &b.firmware, sizeof a.firmware) == 0 &&
         a.firmwareStatus == b.firmwareStatus && a.store == b.store &&
         a.storeStatus == b.storeStatus && a.storeUnterminated == b.storeUnterminated &&
         a.imagesFromNames == b.imagesFromNames && a.upgradeStatus == b.upgradeStatus &&
         a.lentPaths == b.lentPaths && a.imageInfoUnwritten == b.imageInfoUnwritten &&
         a.pending == b.pending &&
         memcmp(&a.pendingFirmware, &b.pendingFirmware, sizeof a.pendingFirmware) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  SimState state;
  SimModule module;
  SimStateProblem problem{0, ""};
  bool accepted = ParseSimState(bytes, size, &state, &module, &problem);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += bytes[i] == '\n';
  if (!accepted) {
    Require(!problem.what.empty(), "a refusal says what is wrong");
    Require(problem.line <= lines + 1, "the line a refusal names is in the file");
    return 0;
  }
  Require(size > 0 && data[size - 1] == '\n', "an accepted file ends its last line");
  Require(state.size() == simSettingCount && lines == simSettingCount,
          "an accepted file holds every setting once, one to a line");
  for (const auto& setting : state) {
    Require(CheckSimSetting(setting.first, setting.second) == nullptr,
            "every accepted value could be set");
  }
  std::string written = FormatSimState(state);
  SimState again;
  SimModule moduleAgain;
  Require(ParseSimState(written.data(), written.size(), &again, &moduleAgain, &problem),
          "an accepted state written back reads again");
  Require(again == state && SameModule(module, moduleAgain),
          "an accepted state written back reads as the same state");
  return 0;
}
