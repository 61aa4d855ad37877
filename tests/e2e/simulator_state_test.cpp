// Kivmod against a simulated module whose state is missing or broken: the
// library refuses with status 5 and says once, on standard error, what is
// wrong and what to run.
#include <fstream>
#include <iterator>

#include "kivmod_case.h"

namespace {

class SimulatorState : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
  }
  void StateBytes(const std::string& bytes) {
    std::ofstream(caseDir_ + "/qcwwan-sim.state", std::ios::binary) << bytes;
  }
  // Kivmod finds the state as qcwwan-sim.state in its working folder. The
  // simulator explains once; the module's refusal to connect is Kivmod's.
  void ExpectExplanation(const std::string& line) {
    ExpectErrors({"qcwwan-sim: " + line,
                  "Kivmod: the module did not connect: QCWWANConnect returned status 5"});
  }
  static std::string NothingAnswers(const std::string& last) {
    return kBanner + (kModuleNotAnswering + std::string(kNoMagazine)) + last;
  }
};

TEST_P(SimulatorState, MissingStateIsExplainedOnceAndRefusedWith5) {
  ExpectExplanation("no state at qcwwan-sim.state (run 'qcwwan-sim init')");
  RunResult run = Run();
  EXPECT_EQ(AsWritten(NothingAnswers(Usage(false))), run.output);
  EXPECT_EQ(ExitCodeFor(SIM_STATUS_STATE_FILE), run.exitCode);
}

TEST_P(SimulatorState, BrokenStateNamesItsLineAndNothingSucceeds) {
  std::string defaults = FormatSimState(DefaultSimState());
  SimState unparsable = DefaultSimState();
  unparsable["upgrade_status"] = "abc";  // once read as 0: no refusal, and a success
  // The file is sorted by key, as the map is.
  const std::string lastLine = "qcwwan-sim.state:" + std::to_string(simSettingCount);
  const std::string upgradeStatusLine =
      "qcwwan-sim.state:" + std::to_string(LineOfSetting("upgrade_status"));
  const struct {
    const char* name;
    std::string bytes;
    std::string explanation;
  } cases[] = {
      {"cut short", defaults.substr(0, defaults.size() - 1),
       lastLine + ": cut short: the line has no newline"},
      {"emptied", "", "qcwwan-sim.state: cut short: empty"},
      {"refusal that is no number", FormatSimState(unparsable),
       upgradeStatusLine + ": upgrade_status: takes a status from 0 to 4294967295"},
  };
  Image("3", SimDescriptor{{18, 2, 3, 2, 0}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateBytes(c.bytes);
    ExpectErrors({"qcwwan-sim: " + c.explanation,
                  "Kivmod: the module did not connect: QCWWANConnect returned status 5",
                  "Kivmod: there is no image store, so 3 is asked for in the current folder: " +
                      ShownInCaseFolder("3"),
                  "Kivmod: the folder 3 holds amss.mbn and apps.mbn; status 5 is the library's "
                  "own reason for refusing it"});
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(NothingAnswers(Refused(SIM_STATUS_STATE_FILE, "3"))), run.output);
    EXPECT_EQ(ExitCodeFor(SIM_STATUS_STATE_FILE), run.exitCode);
    EXPECT_EQ(c.bytes, ReadFile(caseDir_ + "/qcwwan-sim.state"));
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(SimulatorState);

}  // namespace
