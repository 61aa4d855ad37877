// Reads the fuzzer's bytes as the simulator's state file. Whatever they
// hold, the reader either accepts a whole state or names what is wrong, and
// never reads past them. An accepted state has every setting, each valid;
// written back, it is the same lines in key order and reads as the same module,
// setting by setting of the table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim_state_text.h"

namespace {

void Require(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "violated: %s\n", what);
    abort();
  }
}

// The file's lines in the order of their keys, as the simulator writes them.
std::string SortedLines(const char* bytes, size_t size) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < size;) {
    size_t end = static_cast<const char*>(memchr(bytes + start, '\n', size - start)) - bytes;
    lines.emplace_back(bytes + start, end - start + 1);
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
  });
  std::string sorted;
  for (const std::string& line : lines) sorted += line;
  return sorted;
}

// The line a refusal of the file "state" names, or 0 for the file as a whole.
size_t LineNamed(const std::string& problem) {
  Require(problem.compare(0, 6, "state:") == 0, "a refusal names the file");
  return problem[6] == ' ' ? 0 : strtoul(problem.c_str() + 6, nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  SimModule module;
  std::string problem;
  bool accepted = ParseSimState("state", bytes, size, &module, &problem);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += bytes[i] == '\n';
  if (!accepted) {
    Require(problem.find(": ") != std::string::npos && problem.size() > problem.find(": ") + 2,
            "a refusal says what is wrong");
    Require(LineNamed(problem) <= lines + 1, "the line a refusal names is in the file");
    return 0;
  }
  Require(size > 0 && data[size - 1] == '\n', "an accepted file ends its last line");
  Require(lines == simSettingCount, "an accepted file holds every setting once, one to a line");
  std::string written = FormatSimState(module);
  Require(written == SortedLines(bytes, size),
          "an accepted state is written back as it was read, each value as it was spelled");
  for (size_t i = 0; i < simSettingCount; ++i) {
    SimModule scratch = DefaultSimModule();
    Require(SetSimSetting(&scratch, simSettings[i].key, SimSettingText(module, simSettings[i]),
                          &problem),
            "every accepted value could be set");
  }
  SimModule moduleAgain;
  Require(ParseSimState("state", written.data(), written.size(), &moduleAgain, &problem),
          "an accepted state written back reads again");
  Require(SameSimModule(module, moduleAgain) && FormatSimState(moduleAgain) == written,
          "an accepted state written back reads as the same state");
  return 0;
}
