// qcwwan-sim as a person runs it: every documented command, what it says
// about a wrong command, and what it does with a missing or broken state.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "read_file.h"
#include "run_process.h"
#include "sim_folder.h"
#include "sim_state_text.h"

namespace {

using ::testing::Eq;
using ::testing::Matcher;
using ::testing::StartsWith;

struct Ran {
  int exitCode;
  std::string out, err;
};

class QcwwanSim : public SimFolder {
 protected:
  // A state that blocks its reader (a FIFO) must fail the case, not hang it.
  Ran Run(const std::vector<std::string>& arguments) {
    RunRequest request;
    request.argv = {KIVMOD_QCWWAN_SIM};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.environment = CurrentEnvironment();
    request.timeoutSeconds = 10;
    RunResult run = RunProcess(request);
    return {run.exitCode, run.output, run.errors};
  }
  std::string Usage(void) { return Run({"--help"}).out; }
  std::string Missing(void) {
    return "qcwwan-sim: no state at " + StatePath() + " (run 'qcwwan-sim init')\n";
  }
};

TEST_F(QcwwanSim, EveryDocumentedCommandWorksAsShown) {
  SimState state = DefaultSimState();
  state["store"] = "D:\\Store";
  SimState afterReset = state;
  afterReset["firmware"] = "7 2 1 0 1";
  const struct {
    std::vector<std::string> arguments;
    Matcher<std::string> out;
  } session[] = {
      {{"init"}, Eq("")},
      {{"settings"},
       StartsWith("attached           1: a module is attached; 0: none "
                  "(default: '1')\ndevice_id ")},
      {{"set", "store", "D:\\Store"}, Eq("")},
      {{"show"}, Eq(FormatSimState(state))},
      {{"sample-store"}, Eq("sample images written to D:\\Store\\Packages\n")},
      {{"add-image", "D:\\fw\\img", "7", "2", "1", "0", "1"}, Eq("")},
      {{"add-image", "D:\\fw\\broken", "8", "2", "1", "0", "1", "--no-apps"}, Eq("")},
      {{"reset"}, Eq("module reset; no firmware change was pending\n")},
      {{"set", "pending", "D:\\fw\\img"}, Eq("")},
      {{"set", "pending_firmware", "7 2 1 0 1"}, Eq("")},
      {{"reset"}, Eq("module reset; loaded firmware 7 2 1 0 1 from D:\\fw\\img\n")},
      {{"show"}, Eq(FormatSimState(afterReset))},
      {{"-h"}, StartsWith("usage: qcwwan-sim COMMAND\n")},
      {{"--help"}, StartsWith("usage: qcwwan-sim COMMAND\n")},
      {{"help"}, StartsWith("usage: qcwwan-sim COMMAND\n")},
  };
  for (const auto& step : session) {
    SCOPED_TRACE(::testing::PrintToString(step.arguments));
    Ran ran = Run(step.arguments);
    EXPECT_EQ(0, ran.exitCode);
    EXPECT_THAT(ran.out, step.out);
    EXPECT_EQ("", ran.err);
  }
  SimDescriptor image;
  ASSERT_TRUE(ReadImageDescriptor("D:\\fw\\img", &image));
  EXPECT_EQ("7 2 1 0 1", FormatDescriptor(image));
  EXPECT_FALSE(ReadImageDescriptor("D:\\fw\\broken", &image));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "root/drive_d/fw/broken/amss.mbn"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "root/drive_d/fw/broken/apps.mbn"));
  for (const char* sample : {"1", "2", "3"})
    EXPECT_TRUE(ReadImageDescriptor(std::string("D:\\Store\\Packages\\") + sample, &image));
  EXPECT_FALSE(ReadImageDescriptor("D:\\Store\\Packages\\4", &image));
}

TEST_F(QcwwanSim, NoAppsTakesAwayAnEarlierApps) {
  ASSERT_EQ(0, Run({"add-image", "D:\\img", "1", "2", "3", "4", "5"}).exitCode);
  ASSERT_EQ(0, Run({"add-image", "D:\\img", "1", "2", "3", "4", "5", "--no-apps"}).exitCode);
  SimDescriptor image;
  EXPECT_FALSE(ReadImageDescriptor("D:\\img", &image));
}

TEST_F(QcwwanSim, WrongCommandIsNamedBeforeTheUsage) {
  const struct {
    std::vector<std::string> arguments;
    const char* what;
  } cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"init", "extra"}, "init takes no arguments"},
      {{"show", "all"}, "show takes no arguments"},
      {{"-h", "set"}, "-h takes no arguments"},
      {{"set", "store"}, "set takes KEY VALUE"},
      {{"set", "store", "D:\\S", "again"}, "set takes KEY VALUE"},
      {{"add-image", "D:\\img", "1", "2", "3", "4"},
       "add-image takes FOLDER ID TECH CARR RGN GPS [--no-apps]"},
      {{"add-image", "D:\\img", "1", "2", "3", "4", "5", "--apps"},
       "add-image: unknown option '--apps'"},
  };
  std::string usage = Usage();
  ASSERT_THAT(usage, StartsWith("usage: qcwwan-sim COMMAND\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ran ran = Run(c.arguments);
    EXPECT_EQ(2, ran.exitCode);
    EXPECT_EQ("", ran.out);
    EXPECT_EQ(std::string("qcwwan-sim: ") + c.what + "\n" + usage, ran.err);
  }
  EXPECT_FALSE(std::filesystem::exists(StatePath()));
}

TEST_F(QcwwanSim, FailureIsOneLineThatSaysWhat) {
  ASSERT_EQ(0, Run({"init"}).exitCode);
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } cases[] = {
      {{"set", "upgrade_status", "abc"},
       "qcwwan-sim: upgrade_status: takes a status from 0 to 4294967295\n"},
      {{"set", "colour", "blue"}, "qcwwan-sim: colour: no such setting\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    Ran ran = Run(c.arguments);
    EXPECT_EQ(1, ran.exitCode);
    EXPECT_EQ("", ran.out);
    EXPECT_EQ(c.err, ran.err);
  }
  EXPECT_EQ(FormatSimState(DefaultSimState()), StateBytes());
}

TEST_F(QcwwanSim, MissingOrBrokenStateIsNeverReplacedByDefaults) {
  SimState unparsable = DefaultSimState();
  unparsable["upgrade_status"] = "abc";
  const size_t line = LineOfSetting("upgrade_status");
  const struct {
    const char* name;
    bool present;
    std::string bytes;
    std::string err;
  } states[] = {
      {"missing", false, "", Missing()},
      {"bad number", true, FormatSimState(unparsable),
       "qcwwan-sim: " + StatePath() + ":" + std::to_string(line) +
           ": upgrade_status: takes a status from 0 to 4294967295\n"},
      {"emptied", true, "", "qcwwan-sim: " + StatePath() + ": cut short: empty\n"},
  };
  const std::vector<std::string> commands[] = {
      {"show"}, {"set", "attached", "0"}, {"reset"}, {"sample-store"}};
  for (const auto& state : states) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(state.name) + " " + command[0]);
      std::filesystem::remove(StatePath());
      if (state.present) WriteState(state.bytes);
      Ran ran = Run(command);
      EXPECT_EQ(1, ran.exitCode);
      EXPECT_EQ("", ran.out);
      EXPECT_EQ(state.err, ran.err);
      EXPECT_EQ(state.present, std::filesystem::exists(StatePath()));
      EXPECT_EQ(state.bytes, StateBytes());
    }
  }
  ASSERT_EQ(0, Run({"init"}).exitCode);  // the way out
  EXPECT_EQ(FormatSimState(DefaultSimState()), StateBytes());
}

namespace fs = std::filesystem;

// What a command does with its arguments and with a state file that is not
// an ordinary one: refused, saying why, with the state untouched; or changed
// as an edit of that file would change it.
TEST_F(QcwwanSim, ArgumentsAndStateFilesItMustNotTakeAsTheyCome) {
  const std::string usage = Usage(), state = StatePath(), target = (folder_ / "target").string();
  const std::string defaults = FormatSimState(DefaultSimState());
  SimState detached = DefaultSimState();
  detached["attached"] = "0";
  const std::string changed = FormatSimState(detached);
  auto perms = [](const std::string& path) {
    return static_cast<int>(fs::status(path).permissions() & fs::perms::mask);
  };
  auto initWithMode = [&](int mode) {
    return [&, mode] {
      WriteState(defaults);
      chmod(state.c_str(), static_cast<mode_t>(mode));
    };
  };
  const auto nothing = [] {};
  const struct {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
    std::function<void()> check;  // besides that nothing else went wrong
  } cases[] = {
      // add-image: its folder and its five numbers, each one argument.
      {"empty folder",
       nothing,
       {"add-image", "", "1", "2", "3", "4", "5"},
       2,
       "qcwwan-sim: add-image: FOLDER '' is empty\n" + usage,
       [] { EXPECT_FALSE(fs::exists("/amss.mbn")); }},
      {"root of a drive",
       nothing,
       {"add-image", "D:\\", "1", "2", "3", "4", "5"},
       2,
       "qcwwan-sim: add-image: FOLDER 'D:\\' is the root of a drive: an image needs a folder of "
       "its own\n" +
           usage,
       [&] { EXPECT_TRUE(fs::is_empty(folder_ / "root/drive_d")); }},
      {"root of the file system",
       nothing,
       {"add-image", "\\", "1", "2", "3", "4", "5"},
       2,
       "qcwwan-sim: add-image: FOLDER '\\' is the root of a drive: an image needs a folder of "
       "its own\n" +
           usage,
       nothing},
      {"wildcard",
       nothing,
       {"add-image", "D:\\img*", "1", "2", "3", "4", "5"},
       2,
       "qcwwan-sim: add-image: FOLDER 'D:\\img*' holds a character no Windows path takes (a "
       "control character or one of <>:\"|?*)\n" +
           usage,
       nothing},
      {"control character",
       nothing,
       {"add-image", "D:\\a\tb", "1", "2", "3", "4", "5"},
       2,
       "qcwwan-sim: add-image: FOLDER (not shown: unprintable) holds a character no Windows path "
       "takes (a control character or one of <>:\"|?*)\n" +
           usage,
       nothing},
      {"two numbers in one argument",
       nothing,
       {"add-image", "D:\\img", "1 2", "3", "4", "5", ""},
       2,
       "qcwwan-sim: add-image: ID takes a number from 0 to 4294967295, not '1 2'\n" + usage,
       [&] { EXPECT_FALSE(fs::exists(folder_ / "root/drive_d/img")); }},
      {"a number with a space",
       nothing,
       {"add-image", "D:\\img", "1", "2", "3", "4", "5 "},
       2,
       "qcwwan-sim: add-image: GPS takes a number from 0 to 4294967295, not '5 '\n" + usage,
       nothing},
      {"no number",
       nothing,
       {"add-image", "D:\\img", "1", "2", "x", "4", "5"},
       2,
       "qcwwan-sim: add-image: CARR takes a number from 0 to 4294967295, not 'x'\n" + usage,
       nothing},
      {"number beyond 32 bits",
       nothing,
       {"add-image", "D:\\img", "4294967296", "2", "3", "4", "5"},
       2,
       "qcwwan-sim: add-image: ID takes a number from 0 to 4294967295, not '4294967296'\n" + usage,
       nothing},
      // A change is an edit of the file named: its mode stays, a read-only
      // one is left alone, and a link leads to the file that changes.
      {"private state",
       initWithMode(0600),
       {"set", "attached", "0"},
       0,
       "",
       [&] {
         EXPECT_EQ(0600, perms(state));
         EXPECT_EQ(changed, StateBytes());
       }},
      {"read-only state",
       initWithMode(0444),
       {"set", "attached", "0"},
       1,
       "qcwwan-sim: " + state + ": cannot change: it is read-only; the state is left as it is\n",
       [&] {
         EXPECT_EQ(0444, perms(state));
         EXPECT_EQ(defaults, StateBytes());
       }},
      {"read-only state started afresh",
       initWithMode(0444),
       {"init"},
       1,
       "qcwwan-sim: " + state + ": cannot change: it is read-only; the state is left as it is\n",
       [&] { EXPECT_EQ(defaults, StateBytes()); }},
      {"state through a link",
       [&] {
         std::ofstream(target, std::ios::binary) << defaults;
         fs::create_symlink("target", state);
       },
       {"set", "attached", "0"},
       0,
       "",
       [&] {
         EXPECT_TRUE(fs::is_symlink(state));
         EXPECT_EQ(changed, ReadFile(target));
       }},
      {"new state through a link",
       [&] { fs::create_symlink(target, state); },
       {"init"},
       0,
       "",
       [&] {
         EXPECT_TRUE(fs::is_symlink(state));
         EXPECT_EQ(defaults, ReadFile(target));
       }},
      // Only a regular file is a state; anything else is refused at once.
      {"FIFO shown",
       [&] { mkfifo(state.c_str(), 0644); },
       {"show"},
       1,
       "qcwwan-sim: " + state +
           ": a FIFO, not a regular file: the state must be a file of its own\n",
       [&] { EXPECT_TRUE(fs::is_fifo(state)); }},
      {"FIFO changed",
       [&] { mkfifo(state.c_str(), 0644); },
       {"set", "attached", "0"},
       1,
       "qcwwan-sim: " + state +
           ": a FIFO, not a regular file: the state must be a file of its own\n",
       [&] { EXPECT_TRUE(fs::is_fifo(state)); }},
      {"FIFO started afresh",
       [&] { mkfifo(state.c_str(), 0644); },
       {"init"},
       1,
       "qcwwan-sim: " + state +
           ": a FIFO, not a regular file: the state must be a file of its own\n",
       [&] { EXPECT_TRUE(fs::is_fifo(state)); }},
      {"folder started afresh",
       [&] { fs::create_directory(state); },
       {"init"},
       1,
       "qcwwan-sim: " + state +
           ": a folder, not a regular file: the state must be a file of its own\n",
       [&] { EXPECT_TRUE(fs::is_empty(state)); }},
      {"device",
       [] { setenv("QCWWAN_SIM_STATE", "/dev/null", 1); },
       {"init"},
       1,
       "qcwwan-sim: /dev/null: a device, not a regular file: the state must be a file of its own\n",
       [] { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
      {"device shown",
       [] { setenv("QCWWAN_SIM_STATE", "/dev/null", 1); },
       {"show"},
       1,
       "qcwwan-sim: /dev/null: a device, not a regular file: the state must be a file of its own\n",
       nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(state);
    fs::remove(target);
    setenv("QCWWAN_SIM_STATE", state.c_str(), 1);
    c.setUp();
    Ran ran = Run(c.arguments);
    EXPECT_EQ(c.exitCode, ran.exitCode);
    EXPECT_EQ("", ran.out);
    EXPECT_EQ(c.err, ran.err);
    c.check();
  }
}

}  // namespace
