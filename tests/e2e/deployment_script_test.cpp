// The cmd script the Windows downloads hold for deployment systems
// (examples\request-firmware.cmd), run as an administrator's job would run
// it: it reports the loaded firmware, asks for an image and says what came of
// it, ending with Kivmod's status.
#include <filesystem>

#include "kivmod_case.h"

namespace {

namespace fs = std::filesystem;

class DeploymentScript : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
    // As the zip archive lays it out: examples\ beside bin\.
    fs::create_directories(caseDir_ + "/examples");
    fs::copy_file(KIVMOD_SOURCE_DIR "/packaging/examples/request-firmware.cmd",
                  caseDir_ + "/examples/request-firmware.cmd",
                  fs::copy_options::overwrite_existing);
  }
  // The script's two lines and the status cmd saw (ERRORLEVEL holds all 32
  // bits, Wine's own exit code only 8). Started through cmd /c, not call:
  // Wine's call loses the status a script ends with.
  std::string RunScript(const std::string& arguments) {
    RunResult run = RunBatch(
        {"@cmd /c examples\\request-firmware.cmd " + arguments, "@echo status=%ERRORLEVEL%"});
    std::string text;
    for (char c : run.output) {
      if (c != '\r') text += c;
    }
    return text;
  }
};

TEST_P(DeploymentScript, ReportsRequestsAndBranchesOnTheOutcome) {
  StoreWithImage3();
  EXPECT_EQ(
      "loaded: ID=5 Tech=1 Carr=0 Rgn=0 GPS=1\n"
      "request: initiated; the image loads at the module's next reset\n"
      "status=0\n",
      RunScript("3"));
  EXPECT_TRUE(LibraryAsked("UpgradeFirmwareA"));

  ExpectErrors({"Kivmod: the folder D:\\Store\\Packages\\99 does not exist"});
  EXPECT_EQ(
      "loaded: ID=5 Tech=1 Carr=0 Rgn=0 GPS=1\n"
      "request: refused with status 4\n"
      "status=4\n",
      RunScript("99"));

  ExpectErrors({"Kivmod: the argument is empty, so it names no firmware folder"});
  EXPECT_EQ(
      "loaded: ID=5 Tech=1 Carr=0 Rgn=0 GPS=1\n"
      "request: none made: give exactly one image, quoted if it holds spaces\n"
      "status=160\n",
      RunScript(""));
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
}

TEST_P(DeploymentScript, ModuleAbsentAndLibraryMissing) {
  StoreWithImage3({{"attached", "0"}});
  ExpectErrors({"Kivmod: the module did not connect: QCWWANConnect returned status 1"});
  EXPECT_EQ(
      "loaded: unknown: the module is not answering\n"
      "request: initiated; the image loads at the module's next reset\n"
      "status=0\n",
      RunScript("3"));

  fs::remove(caseDir_ + "/bin/QCWWAN.dll");
  ExpectErrors({NotFound(Location::PlainName), NotFound(Location::InstallationPath),
                NotFound(Location::X86InstallationPath)});
  EXPECT_EQ(
      "loaded: unknown: no usable QCWWAN.dll\n"
      "request: none made: Kivmod found no usable QCWWAN.dll\n"
      "status=999\n",
      RunScript("3"));
}

// A library that ends the run inside the request leaves its outcome unknown,
// and the script says so rather than calling it a refusal (a crash, whose
// status cmd shows as negative, is told the same way).
TEST_P(DeploymentScript, AbnormalEndIsNoRefusal) {
  StoreWithImage3({{"fault_in", "UpgradeFirmwareA"}, {"fault", "exit"}, {"fault_amount", "0"}});
  ExpectErrors({"Kivmod: QCWWAN.dll ended the process in UpgradeFirmwareA"});
  EXPECT_EQ(
      "loaded: ID=5 Tech=1 Carr=0 Rgn=0 GPS=1\n"
      "request: unknown: the run ended abnormally with status 1067\n"
      "status=1067\n",
      RunScript("3"));
}

INSTANTIATE_FOR_WINE(DeploymentScript);

}  // namespace
