// Reading the state file strictly, and replacing it whole.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim_folder.h"
#include "sim_state_text.h"

namespace {

std::string Defaults(void) { return FormatSimState(DefaultSimState()); }

std::string ProblemWith(const std::string& bytes) {
  SimModule module;
  std::string problem;
  EXPECT_FALSE(ParseSimState("state", bytes.data(), bytes.size(), &module, &problem));
  return problem;
}

TEST(ParseSimState, DefaultsParseIntoTheModule) {
  std::string bytes = Defaults();
  SimModule module;
  std::string problem;
  ASSERT_TRUE(ParseSimState("state", bytes.data(), bytes.size(), &module, &problem)) << problem;
  EXPECT_EQ(bytes, FormatSimState(module));
  EXPECT_EQ(bytes, FormatSimState(DefaultSimModule()));
  EXPECT_TRUE(module.attached);
  EXPECT_EQ("SIM-0123456789", module.deviceId);
  EXPECT_EQ("5 1 0 0 1", FormatDescriptor(module.firmware.value));
  EXPECT_EQ("C:\\QCWWAN\\Store", module.store);
  EXPECT_EQ(SIM_IMAGES_FROM_DISK, module.imageSource);
  EXPECT_EQ(SIM_LENT_KEPT, module.lentPaths);
  EXPECT_EQ(0u, module.upgradeStatus.value);
  EXPECT_EQ("", module.pending);
}

TEST(ParseSimState, AcceptsAnyOrderAndTheExtremes) {
  std::string reversed;
  SimState state = DefaultSimState();
  state["upgrade_status"] = "4294967295";
  state["store"] = std::string(SIM_MAX_LINE_LENGTH - strlen("store="), 's');
  for (SimState::const_reverse_iterator it = state.rbegin(); it != state.rend(); ++it)
    reversed += it->first + "=" + it->second + "\n";
  SimModule module;
  std::string problem;
  ASSERT_TRUE(ParseSimState("state", reversed.data(), reversed.size(), &module, &problem))
      << problem;
  EXPECT_EQ(FormatSimState(state), FormatSimState(module));
  EXPECT_EQ(4294967295u, module.upgradeStatus.value);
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
      {"status not a number", DefaultsWith("upgrade_status", "abc"),
       LineOfSetting("upgrade_status"), "upgrade_status: takes a status from 0 to 4294967295"},
      {"status beyond 32 bits", DefaultsWith("connect_status", "4294967296"),
       LineOfSetting("connect_status"), "connect_status: takes a status from 0 to 4294967295"},
      {"negative status", DefaultsWith("store_status", "-1"), LineOfSetting("store_status"),
       "store_status: takes a status from 0 to 4294967295"},
      {"four numbers", DefaultsWith("firmware", "5 1 0 0"), LineOfSetting("firmware"),
       "firmware: takes five numbers: ID Tech Carr Rgn GPS"},
      {"flag of 2", DefaultsWith("attached", "2"), LineOfSetting("attached"),
       "attached: takes 0 or 1"},
      {"image source", DefaultsWith("image_source", "tape"), LineOfSetting("image_source"),
       "image_source: takes disk or names"},
      {"NUL in a value", DefaultsWith("device_id", std::string("a\0b", 3)),
       LineOfSetting("device_id"), "device_id: a value is one line of text, without CR, LF or NUL"},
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
    EXPECT_EQ("state" + (c.line ? ":" + std::to_string(c.line) : "") + ": " + c.what,
              ProblemWith(c.bytes));
  }
}

// Each kind's parser, reached through the table: what it takes into the
// module, what the file then says, and what it refuses.
TEST(SetSimSetting, EachKindTakesItsValueAndWritesItBackAsSet) {
  const struct {
    const char* key;
    const char* value;
  } accepted[] = {
      {"attached", "0"},           {"connect_status", "007"},  // kept as spelled, read as 7
      {"firmware", " 9  2 0 0 1"}, {"store", "D:\\Store"},
      {"image_source", "names"},   {"lent_paths", "filled"},
  };
  SimModule module = DefaultSimModule();
  SimState state = DefaultSimState();
  std::string problem;
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(SetSimSetting(&module, c.key, c.value, &problem)) << problem;
    state[c.key] = c.value;
  }
  EXPECT_FALSE(module.attached);
  EXPECT_EQ(7u, module.connectStatus.value);
  EXPECT_EQ("9 2 0 0 1", FormatDescriptor(module.firmware.value));
  EXPECT_EQ("D:\\Store", module.store);
  EXPECT_EQ(SIM_IMAGES_FROM_NAMES, module.imageSource);
  EXPECT_EQ(SIM_LENT_FILLED, module.lentPaths);
  EXPECT_EQ(FormatSimState(state), FormatSimState(module));
}

TEST(SetSimSetting, RefusalSaysWhatTheSettingTakesAndChangesNothing) {
  const struct {
    const char* key;
    std::string value;
    std::string problem;
  } refused[] = {
      {"attached", "yes", "attached: takes 0 or 1"},
      {"upgrade_status", "0x1", "upgrade_status: takes a status from 0 to 4294967295"},
      {"pending_firmware", "1 2 3 4 5 6",
       "pending_firmware: takes five numbers: ID Tech Carr Rgn GPS"},
      {"lent_paths", "Kept", "lent_paths: takes kept, split or filled"},
      {"image_source", "", "image_source: takes disk or names"},
      {"pending", "D:\\fw\nattached=0",
       "pending: a value is one line of text, without CR, LF or NUL"},
      {"store", std::string(SIM_MAX_LINE_LENGTH - 5, 's'),
       "store: too long: a line of the state file holds at most 8191 characters"},
      {"colour", "blue", "colour: no such setting"},
  };
  const std::string defaults = FormatSimState(DefaultSimModule());
  for (const auto& c : refused) {
    SCOPED_TRACE(c.key);
    SimModule module = DefaultSimModule();
    std::string problem;
    EXPECT_FALSE(SetSimSetting(&module, c.key, c.value, &problem));
    EXPECT_EQ(c.problem, problem);
    EXPECT_EQ(defaults, FormatSimState(module));
  }
  SimModule module = DefaultSimModule();
  std::string problem;
  EXPECT_TRUE(SetSimSetting(&module, "store", std::string(SIM_MAX_LINE_LENGTH - 6, 's'), &problem));
  // Tests check their hand-made settings the same way, without the key.
  EXPECT_TRUE(CheckSimSetting("store", "D:\\Store", &problem));
  EXPECT_FALSE(CheckSimSetting("attached", "2", &problem));
  EXPECT_EQ("takes 0 or 1", problem);
}

// A setting added to the table needs no other line: each one, set to a value
// other than its default, changes its own line of the file alone, reads back
// as it was set, and is told apart from the default by the comparison the
// state fuzzer makes; the fuzzer's seeds are made from the table too.
TEST(SimSettings, EverySettingOfTheTableRoundTripsAndIsCompared) {
  const SimModule defaults = DefaultSimModule();
  EXPECT_TRUE(SameSimModule(defaults, DefaultSimModule()));
  for (size_t i = 0; i < simSettingCount; ++i) {
    const SimSetting& setting = simSettings[i];
    SCOPED_TRACE(setting.key);
    const std::string other = OtherSimValue(setting);
    SimModule changed = defaults;
    std::string problem;
    ASSERT_TRUE(SetSimSetting(&changed, setting.key, other, &problem)) << problem;
    EXPECT_FALSE(SameSimModule(defaults, changed));
    std::string bytes = FormatSimState(changed);
    EXPECT_EQ(DefaultsWith(setting.key, other), bytes);
    SimModule read;
    ASSERT_TRUE(ParseSimState("state", bytes.data(), bytes.size(), &read, &problem)) << problem;
    EXPECT_TRUE(SameSimModule(changed, read));
    EXPECT_EQ(other, SimSettingText(read, setting));
  }
}

class StateFile : public SimFolder {
 protected:
  std::string ReadProblem(void) {
    SimModule module;
    std::string problem;
    EXPECT_FALSE(ReadSimState(&module, &problem));
    return problem;
  }
};

TEST_F(StateFile, ReadingSaysWhichFileAndLineIsWrong) {
  EXPECT_EQ("no state at " + StatePath() + " (run 'qcwwan-sim init')", ReadProblem());
  WriteState(DefaultsWith("upgrade_status", "abc"));
  EXPECT_EQ(StatePath() + ":" + std::to_string(LineOfSetting("upgrade_status")) +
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
  SimModule module = DefaultSimModule();
  module.deviceId = "replaced";
  std::string problem;
  {
    SimStateLock lock(SimStateLock::Exclusive);
    ASSERT_EQ("", lock.Problem());
    ASSERT_TRUE(WriteSimState(module, &problem)) << problem;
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
  EXPECT_FALSE(WriteSimState(DefaultSimModule(), &problem));
  EXPECT_EQ(StatePath() + ".tmp: cannot write: Is a directory", problem);
  EXPECT_EQ(Defaults(), StateBytes());
}

TEST_F(StateFile, ReadingAMissingStateLeavesNoLockBehind) {
  SimState state;
  EXPECT_FALSE(LoadSimState(&state));
  EXPECT_FALSE(std::filesystem::exists(StatePath() + ".lock"));
}

}  // namespace
