// Kivmod against a simulated module whose state is missing or broken: the
// library refuses with status 5 and says once, on standard error, what is
// wrong and what to run.
#include <fstream>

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
  // Kivmod finds the state as qcwwan-sim.state in its working folder.
  void ExpectExplanation(const std::string& line) {
    expectedErrors_ = "qcwwan-sim: " + line + "\n";
  }
  // Run() checks a Linux run's standard error. Under Wine the line comes
  // amid Wine's own notes, if any, and ends in CR LF, as a Windows text-mode
  // stream writes it.
  void CheckErrorsUnderWine(void) {
    if (!GetParam().underWine) return;
    std::string errors = ReadNative(caseDir_ + "/stderr.txt");
    std::string line = expectedErrors_.substr(0, expectedErrors_.size() - 1) + "\r\n";
    size_t times = 0;
    for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
      ++times;
    EXPECT_EQ(1u, times) << errors;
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
  CheckErrorsUnderWine();
}

TEST_P(SimulatorState, BrokenStateNamesItsLineAndNothingSucceeds) {
  std::string defaults = FormatSimState(DefaultSimState());
  SimState unparsable = DefaultSimState();
  unparsable["upgrade_status"] = "abc";  // once read as 0: no refusal, and a success
  const struct {
    const char* name;
    std::string bytes;
    std::string explanation;
  } cases[] = {
      {"cut short", defaults.substr(0, defaults.size() - 1),
       "qcwwan-sim.state:12: cut short: the line has no newline"},
      {"emptied", "", "qcwwan-sim.state: cut short: empty"},
      {"refusal that is no number", FormatSimState(unparsable),
       "qcwwan-sim.state:12: upgrade_status: takes a status from 0 to 4294967295"},
  };
  Image("3", SimDescriptor{{18, 2, 3, 2, 0}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateBytes(c.bytes);
    ExpectExplanation(c.explanation);
    RunResult run = Run({"3"});
    EXPECT_EQ(AsWritten(NothingAnswers(Refused(SIM_STATUS_STATE_FILE, "3"))), run.output);
    EXPECT_EQ(ExitCodeFor(SIM_STATUS_STATE_FILE), run.exitCode);
    CheckErrorsUnderWine();
    EXPECT_EQ(c.bytes, ReadNative(caseDir_ + "/qcwwan-sim.state"));
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(SimulatorState);

}  // namespace
