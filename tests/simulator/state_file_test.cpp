// Reading the state file strictly, and replacing it whole.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim_folder.h"
#include "sim_state.h"

namespace {

std::string Defaults(void) { return FormatSimState(DefaultSimState()); }

// The default state with one setting's value replaced.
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

// The writer puts settings in key order, one to a line.
size_t LineOf(const std::string& key) {
  SimState state = DefaultSimState();
  return static_cast<size_t>(std::distance(state.begin(), state.find(key))) + 1;
}

SimStateProblem ProblemWith(const std::string& bytes) {
  SimState state;
  SimModule module;
  SimStateProblem problem{0, ""};
  EXPECT_FALSE(ParseSimState(bytes.data(), bytes.size(), &state, &module, &problem));
  return problem;
}

TEST(ParseSimState, DefaultsParseIntoTheModule) {
  std::string bytes = Defaults();
  SimState state;
  SimModule module;
  SimStateProblem problem;
  ASSERT_TRUE(ParseSimState(bytes.data(), bytes.size(), &state, &module, &problem)) << problem.what;
  EXPECT_EQ(DefaultSimState(), state);
  EXPECT_EQ(bytes, FormatSimState(state));
  EXPECT_TRUE(module.attached);
  EXPECT_EQ("SIM-0123456789", module.deviceId);
  EXPECT_EQ("5 1 0 0 1", FormatDescriptor(module.firmware));
  EXPECT_EQ("C:\\QCWWAN\\Store", module.store);
  EXPECT_FALSE(module.imagesFromNames);
  EXPECT_EQ(0u, module.upgradeStatus);
  EXPECT_EQ("", module.pending);
}

TEST(ParseSimState, AcceptsAnyOrderAndTheExtremes) {
  std::string reversed;
  SimState state = DefaultSimState();
  state["upgrade_status"] = "4294967295";
  state["store"] = std::string(SIM_MAX_LINE_LENGTH - strlen("store="), 's');
  for (SimState::const_reverse_iterator it = state.rbegin(); it != state.rend(); ++it)
    reversed += it->first + "=" + it->second + "\n";
  SimState parsed;
  SimModule module;
  SimStateProblem problem;
  ASSERT_TRUE(ParseSimState(reversed.data(), reversed.size(), &parsed, &module, &problem))
      << problem.what;
  EXPECT_EQ(state, parsed);
  EXPECT_EQ(4294967295u, module.upgradeStatus);
  EXPECT_EQ(SIM_MAX_LINE_LENGTH - strlen("store="), module.store.size());
}

TEST(ParseSimState, EveryFlawIsAnErrorNamingItsLine) {
  std::string longStore = "store=" + std::string(SIM_MAX_LINE_LENGTH - strlen("store="), 's');
  std::string crlf = Defaults();
  crlf.insert(crlf.find('\n'), "\r");
  const struct {
    const char* name;
    std::string bytes;
    size_t line;
    std::string what;
  } cases[] = {
      {"empty", "", 0, "cut short: empty"},
      {"last newline missing", Defaults().substr(0, Defaults().size() - 1), simSettingCount,
       "cut short: the line has no newline"},
      {"cut mid-line", Defaults().substr(0, Defaults().find("device_id=") + 4), 3,
       "cut short: the line has no newline"},
      {"unknown key", Defaults() + "colour=blue\n", simSettingCount + 1,
       "no such setting 'colour'"},
      {"unprintable key", "\x1b[2J=1\n" + Defaults(), 1, "no such setting"},
      {"no separator", "attached\n", 1, "not KEY=VALUE"},
      {"empty line", Defaults() + "\n", simSettingCount + 1, "not KEY=VALUE"},
      {"set twice", Defaults() + "attached=0\n", simSettingCount + 1, "attached is set twice"},
      {"missing setting", DefaultsWithout("store"), 0, "no store setting"},
      {"status not a number", DefaultsWith("upgrade_status", "abc"), LineOf("upgrade_status"),
       "upgrade_status: takes a status from 0 to 4294967295"},
      {"status beyond 32 bits", DefaultsWith("connect_status", "4294967296"),
       LineOf("connect_status"), "connect_status: takes a status from 0 to 4294967295"},
      {"negative status", DefaultsWith("store_status", "-1"), LineOf("store_status"),
       "store_status: takes a status from 0 to 4294967295"},
      {"four numbers", DefaultsWith("firmware", "5 1 0 0"), LineOf("firmware"),
       "firmware: takes five numbers: ID Tech Carr Rgn GPS"},
      {"flag of 2", DefaultsWith("attached", "2"), LineOf("attached"), "attached: takes 0 or 1"},
      {"image source", DefaultsWith("image_source", "tape"), LineOf("image_source"),
       "image_source: takes disk or names"},
      {"NUL in a value", DefaultsWith("device_id", std::string("a\0b", 3)), LineOf("device_id"),
       "device_id: a value is one line of text, without CR, LF or NUL"},
      {"CR LF", crlf, 1, "a carriage return: lines end in LF alone"},
      {"line one longer than the reader takes", longStore + "x\n" + Defaults(), 1,
       "longer than 8191 characters"},
      // A tail that would read as a setting of its own were the line split.
      {"long line ending like a setting",
       "store=" + std::string(8186, 's') + "attached=0\n" + DefaultsWithout("store"), 1,
       "longer than 8191 characters"},
      {"longest line without its newline", DefaultsWithout("store") + longStore, simSettingCount,
       "cut short: the line has no newline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimStateProblem problem = ProblemWith(c.bytes);
    EXPECT_EQ(c.line, problem.line);
    EXPECT_EQ(c.what, problem.what);
  }
}

TEST(CheckSimSetting, RefusesWhatTheFileCouldNotHoldBack) {
  EXPECT_EQ(nullptr, CheckSimSetting("store", std::string(SIM_MAX_LINE_LENGTH - 6, 's')));
  EXPECT_STREQ("too long: a line of the state file holds at most 8191 characters",
               CheckSimSetting("store", std::string(SIM_MAX_LINE_LENGTH - 5, 's')));
  EXPECT_STREQ("a value is one line of text, without CR, LF or NUL",
               CheckSimSetting("pending", "D:\\fw\nattached=0"));
  EXPECT_STREQ("no such setting", CheckSimSetting("colour", "blue"));
}

class StateFile : public SimFolder {
 protected:
  std::string ReadProblem(void) {
    SimState state;
    SimModule module;
    std::string problem;
    EXPECT_FALSE(ReadSimState(&state, &module, &problem));
    return problem;
  }
};

TEST_F(StateFile, ReadingSaysWhichFileAndLineIsWrong) {
  EXPECT_EQ("no state at " + StatePath() + " (run 'qcwwan-sim init')", ReadProblem());
  WriteState(DefaultsWith("upgrade_status", "abc"));
  EXPECT_EQ(StatePath() + ":" + std::to_string(LineOf("upgrade_status")) +
                ": upgrade_status: takes a status from 0 to 4294967295",
            ReadProblem());
  WriteState("");
  EXPECT_EQ(StatePath() + ": cut short: empty", ReadProblem());
  const size_t largest = simSettingCount * (SIM_MAX_LINE_LENGTH + 1);
  WriteState(std::string(largest + SIM_MAX_LINE_LENGTH + 1, 'x'));
  EXPECT_EQ(
      StatePath() + ": larger than any state file (" + std::to_string(largest) + " bytes at most)",
      ReadProblem());
  std::filesystem::remove(StatePath());
  std::filesystem::create_directory(StatePath());
  EXPECT_EQ(StatePath() + ": a folder, not a regular file: the state must be a file of its own",
            ReadProblem());
}

TEST_F(StateFile, WritingReplacesTheFileWhole) {
  WriteState("old and torn");
  SimState state = DefaultSimState();
  state["device_id"] = "replaced";
  std::string problem;
  {
    SimStateLock lock(SimStateLock::Exclusive);
    ASSERT_EQ("", lock.Problem());
    ASSERT_TRUE(WriteSimState(state, &problem)) << problem;
  }
  EXPECT_EQ(FormatSimState(state), StateBytes());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"qcwwan-sim.state", "qcwwan-sim.state.lock", "root"}), names);
}

TEST_F(StateFile, FailedWriteLeavesTheOldStateAndSaysWhy) {
  WriteState(Defaults());
  std::filesystem::create_directory(StatePath() + ".tmp");
  std::string problem;
  SimStateLock lock(SimStateLock::Exclusive);
  EXPECT_FALSE(WriteSimState(DefaultSimState(), &problem));
  EXPECT_EQ(StatePath() + ".tmp: cannot write: Is a directory", problem);
  EXPECT_EQ(Defaults(), StateBytes());
}

TEST_F(StateFile, ReadingAMissingStateLeavesNoLockBehind) {
  SimState state;
  EXPECT_FALSE(LoadSimState(&state));
  EXPECT_FALSE(std::filesystem::exists(StatePath() + ".lock"));
}

}  // namespace
