#include "sim_state_text.h"

#include <cstring>
#include <iterator>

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

std::string DefaultsWith(const std::string& key, const std::string& value) {
  SimState state = DefaultSimState();
  state[key] = value;
  return FormatSimState(state);
}

std::string DefaultsWithout(const std::string& key) {
  SimState state = DefaultSimState();
  state.erase(key);
  return FormatSimState(state);
}

size_t LineOfSetting(const std::string& key) {
  SimState state = DefaultSimState();
  return static_cast<size_t>(std::distance(state.begin(), state.find(key))) + 1;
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

static bool SameSetting(const SimModule& a, const SimModule& b, const SimSetting& setting) {
  switch (setting.kind) {
    case SimSettingKind::Flag:
      return SimSettingValue<bool>(a, setting) == SimSettingValue<bool>(b, setting);
    case SimSettingKind::Status: {
      const SimStatus &one = SimSettingValue<SimStatus>(a, setting),
                      &other = SimSettingValue<SimStatus>(b, setting);
      return one.value == other.value && one.spelled == other.spelled;
    }
    case SimSettingKind::Descriptor: {
      const SimFirmware &one = SimSettingValue<SimFirmware>(a, setting),
                        &other = SimSettingValue<SimFirmware>(b, setting);
      return memcmp(&one.value, &other.value, sizeof one.value) == 0 &&
             one.spelled == other.spelled;
    }
    case SimSettingKind::Text:
      return SimSettingValue<std::string>(a, setting) == SimSettingValue<std::string>(b, setting);
    case SimSettingKind::Choice:
      return SimSettingValue<unsigned>(a, setting) == SimSettingValue<unsigned>(b, setting);
  }
  return false;
}

bool SameSimModule(const SimModule& a, const SimModule& b) {
  for (size_t i = 0; i < simSettingCount; ++i) {
    if (!SameSetting(a, b, simSettings[i])) return false;
  }
  return true;
}

std::string OtherSimValue(const SimSetting& setting) {
  const std::string byDefault = setting.defaultValue;
  uint32_t number = 0;
  SimDescriptor descriptor{};
  switch (setting.kind) {
    case SimSettingKind::Flag:
      return byDefault == "1" ? "0" : "1";
    case SimSettingKind::Status:
      ParseSimNumber(byDefault, &number);
      return "0" + std::to_string(number + 1);
    case SimSettingKind::Descriptor: {
      ParseDescriptor(byDefault, &descriptor);
      std::string spelled;
      for (uint32_t value : descriptor.values) spelled += "  " + std::to_string(value + 1);
      return spelled;
    }
    case SimSettingKind::Text:
      return byDefault + " 1";
    case SimSettingKind::Choice: {
      size_t chosen = 0;
      while (byDefault != setting.words[chosen]) ++chosen;
      return setting.words[chosen + 1] ? setting.words[chosen + 1] : setting.words[0];
    }
  }
  return byDefault;
}
