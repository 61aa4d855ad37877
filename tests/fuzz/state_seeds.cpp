// Writes the state fuzzer's seeds into a folder, all made from the settings
// table: the default state, every setting changed, and the default state
// with one flaw each. A setting added to the table is in every seed.
//   kivmod_state_seeds FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim_state_text.h"

namespace {

const SimSetting& FirstOf(SimSettingKind kind) {
  size_t i = 0;
  while (i + 1 < simSettingCount && simSettings[i].kind != kind) ++i;
  return simSettings[i];
}

std::string Line(const std::string& key, const std::string& value, const char* end = "\n") {
  return key + "=" + value + end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: kivmod_state_seeds FOLDER\n", stderr);
    return 2;
  }
  const SimState defaults = DefaultSimState();
  const std::string bytes = FormatSimState(defaults);
  SimState changed;
  for (size_t i = 0; i < simSettingCount; ++i)
    changed[simSettings[i].key] = OtherSimValue(simSettings[i]);
  std::string reordered, crlf;
  for (auto line = defaults.rbegin(); line != defaults.rend(); ++line)
    reordered += Line(line->first, line->second);
  for (const auto& line : defaults) crlf += Line(line.first, line.second, "\r\n");
  const SimSetting &first = simSettings[0], &status = FirstOf(SimSettingKind::Status),
                   &text = FirstOf(SimSettingKind::Text);
  const size_t longestText = SIM_MAX_LINE_LENGTH - strlen(text.key) - 1;
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"defaults", bytes},
      {"changed", FormatSimState(changed)},
      {"reordered", reordered},
      {"crlf", crlf},
      {"cut-short", bytes.substr(0, bytes.size() - 1)},
      {"missing-key", DefaultsWithout(first.key)},
      {"set-twice", bytes + Line(first.key, OtherSimValue(first))},
      {"unknown-key", bytes + Line("colour", "blue")},
      {"bad-number", DefaultsWith(status.key, "abc")},
      {"beyond-32-bits", DefaultsWith(status.key, "4294967296")},
      {"longest-line", DefaultsWith(text.key, std::string(longestText, 's'))},
      // One character too long, with a tail that would read as a setting of
      // its own were the line split there.
      {"split-line", Line(text.key, std::string(longestText + 1, 's') +
                                        Line(first.key, OtherSimValue(first), "")) +
                         DefaultsWithout(text.key)},
  };
  for (const auto& seed : seeds) {
    std::ofstream file(std::filesystem::path(argv[1]) / seed.name, std::ios::binary);
    if (!(file << seed.bytes).flush()) {
      fprintf(stderr, "kivmod_state_seeds: cannot write %s into %s\n", seed.name, argv[1]);
      return 1;
    }
  }
  return 0;
}
