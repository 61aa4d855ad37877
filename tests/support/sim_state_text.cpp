#include "sim_state_text.h"

#include "sim_files.h"

SimState DefaultSimState(void) {
  SimState state;
  for (size_t i = 0; i < simSettingCount; ++i)
    state[simSettings[i].key] = simSettings[i].defaultValue;
  return state;
}

std::string FormatSimState(const SimState& state) {
  std::string bytes;
  for (const auto& line : state) bytes += line.first + "=" + line.second + "\n";
  return bytes;
}

bool LoadSimState(SimState* state) {
  SimStateLock lock(SimStateLock::Shared);
  SimModule module;
  std::string problem;
  if (!ReadSimState(&module, &problem)) return false;
  state->clear();
  for (size_t i = 0; i < simSettingCount; ++i)
    (*state)[simSettings[i].key] = SimSettingText(module, simSettings[i]);
  return true;
}

bool SaveSimState(const SimState& state) {
  SimStateLock lock(SimStateLock::Exclusive);
  std::string problem;
  return lock.Problem().empty() && ReplaceSimFile(SimStatePath(), FormatSimState(state), &problem);
}

bool CheckSimSetting(const std::string& key, const std::string& value, std::string* problem) {
  SimModule scratch = DefaultSimModule();
  if (SetSimSetting(&scratch, key, value, problem)) return true;
  problem->erase(0, key.size() + 2);  // "KEY: "
  return false;
}
