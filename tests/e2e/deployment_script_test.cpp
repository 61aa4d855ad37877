// The scripts the Windows downloads hold for deployment systems
// (examples\request-firmware.cmd and request-firmware.ps1), run as an
// administrator's job would run them: each reports the loaded firmware, asks
// for an image and says what came of it, ending with Kivmod's status. The cmd
// script runs under Wine's cmd; the PowerShell one under PowerShell 7 (pwsh),
// which runs Kivmod.exe under Wine through a small wrapper.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kivmod_case.h"

namespace {

namespace fs = std::filesystem;

const char* const kLoaded = "ID=5 Tech=1 Carr=0 Rgn=0 GPS=1";
const char* const kInitiated = "initiated; the image loads at the module's next reset";
const char* const kOneImage = "none made: give exactly one image, quoted if it holds spaces";
const char* const kNoLibrary = "none made: Kivmod found no usable QCWWAN.dll";
// A caller that stops at any error, a program's non-zero status included:
// its preferences reach into the script's scope.
const char* const kStrictCaller =
    "$ErrorActionPreference = 'Stop'; $PSNativeCommandUseErrorActionPreference = $true; "
    "Set-StrictMode -Version Latest; ";
const SimDescriptor kImage = {{18, 2, 3, 2, 0}};

enum class Shell { Cmd, PowerShell };

// One run of a script: the module, what the script is given, and what it
// must say and end with (the status as cmd and PowerShell show it: signed).
struct Outcome {
  const char* what;
  std::map<std::string, std::string> module;  // on top of StoreWithImage3
  std::vector<std::string> images;            // the script's arguments
  std::vector<std::string> errors;            // Kivmod's standard error
  std::string loaded;
  std::string request;
  int64_t status;
  bool crashes;  // a processor fault, which 32-bit Wine under emulation cannot deliver
};

class DeploymentScript : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
    // As the zip archive lays it out: examples\ beside bin\.
    CopyScriptsTo(caseDir_ + "/examples");
  }
  void CopyScriptsTo(const std::string& folder) {
    fs::create_directories(folder);
    for (const char* script : {"request-firmware.cmd", "request-firmware.ps1"}) {
      fs::copy_file(std::string(KIVMOD_SOURCE_DIR "/packaging/examples/") + script,
                    folder + "/" + script, fs::copy_options::overwrite_existing);
    }
  }
  // Whether pwsh runs here; when not, the case is skipped, saying why.
  bool PowerShellRuns(std::string* whyNot) {
    if (std::string(KIVMOD_PWSH).empty()) {
      *whyNot =
          "PowerShell 7 (pwsh) is not installed; scripts/test installs it with dotnet tool "
          "install --global PowerShell";
      return false;
    }
    return true;
  }

  // The script's two lines and the status its shell saw, as "status=N".
  std::string RunScript(Shell shell, const std::vector<std::string>& images,
                        const std::string& script = "examples\\request-firmware") {
    return shell == Shell::Cmd
               ? RunCmdScript(CmdArguments(images), script)
               : RunPowerShellScript(PowerShellArguments(images), script, powerShellCaller_);
  }
  // Started through cmd /c, not call: Wine's call loses the status a script
  // ends with. ERRORLEVEL holds all 32 bits of it, Wine's own exit code 8.
  std::string RunCmdScript(const std::string& arguments,
                           const std::string& script = "examples\\request-firmware") {
    return WithoutCr(
        RunBatch({"@cmd /c " + script + ".cmd " + arguments, "@echo status=%ERRORLEVEL%"}).output);
  }
  // In a PowerShell session, as an administrator types it; $LASTEXITCODE is
  // the script's whole status.
  std::string RunPowerShellScript(const std::string& arguments,
                                  const std::string& script = "examples\\request-firmware",
                                  const std::string& before = "") {
    std::string path = script;
    for (char& c : path) c = c == '\\' ? '/' : c;
    return WithoutCr(
        RunPowerShell(before + "& ./" + path + ".ps1 " + arguments + "; \"status=$LASTEXITCODE\"",
                      {{"KIVMOD_TEST_WINE", GetParam().wine}})
            .output);
  }
  // The script given Kivmod.exe through the wrapper that runs it under Wine
  // and hands back its whole 32-bit status.
  static std::string PowerShellArguments(const std::vector<std::string>& images) {
    std::string line = "-Kivmod ./kivmod-under-wine.ps1";
    for (const std::string& image : images) line += " '" + image + "'";
    return line;
  }
  // Quoted only where cmd needs it, so that an unquoted path arrives in pieces.
  static std::string CmdArguments(const std::vector<std::string>& images) {
    std::string line;
    for (const std::string& image : images) {
      bool quoted = image.empty() || image.find(' ') != std::string::npos;
      line += (line.empty() ? "" : " ") + (quoted ? "\"" + image + "\"" : image);
    }
    return line;
  }
  static std::string WithoutCr(const std::string& output) {
    std::string text;
    for (char c : output) {
      if (c != '\r') text += c;
    }
    return text;
  }
  static std::string Said(const std::string& loaded, const std::string& request, int64_t status) {
    return "loaded: " + loaded + "\nrequest: " + request + "\nstatus=" + std::to_string(status) +
           "\n";
  }
  // What the PowerShell session sets before it calls the script.
  std::string powerShellCaller_;

  std::string Pending() {
    SimState state;
    EXPECT_TRUE(LoadSimState(&state));
    return state["pending"];
  }

  // Every outcome a deployment job meets, for both scripts alike. Kivmod's
  // own statuses can be the library's too (999, 160, 4294967295, an abort's
  // 1073741845): the document's outcome, not the status, tells them apart.
  void ExpectEveryOutcome(Shell shell) {
    const std::string notAnswering =
        "Kivmod: the module did not connect: QCWWANConnect returned status 1";
    const Outcome outcomes[] = {
        {"initiated", {}, {"3"}, {}, kLoaded, kInitiated, 0, false},
        {"refused",
         {},
         {"99"},
         {"Kivmod: the folder D:\\Store\\Packages\\99 does not exist"},
         kLoaded,
         "refused by QCWWAN.dll with status 4",
         4,
         false},
        {"the library refusing with 999, Kivmod's status for no library",
         {{"upgrade_status", "999"}},
         {"3"},
         {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status 999 is "
          "the library's own reason for refusing it"},
         kLoaded,
         "refused by QCWWAN.dll with status 999",
         999,
         false},
        {"the library refusing with 29, Kivmod's status for output it could not write",
         {{"upgrade_status", "29"}},
         {"3"},
         {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status 29 is "
          "the library's own reason for refusing it"},
         kLoaded,
         "refused by QCWWAN.dll with status 29",
         29,
         false},
        {"the library refusing with 160",
         {{"upgrade_status", "160"}},
         {"3"},
         {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status 160 is "
          "the library's own reason for refusing it"},
         kLoaded,
         "refused by QCWWAN.dll with status 160",
         160,
         false},
        {"the library refusing with an abort's status",
         {{"upgrade_status", "1073741845"}},
         {"3"},
         {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status "
          "1073741845 is the library's own reason for refusing it"},
         kLoaded,
         "refused by QCWWAN.dll with status 1073741845",
         1073741845,
         false},
        {"the library refusing with 4294967295",
         {{"upgrade_status", "4294967295"}},
         {"3"},
         {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status "
          "4294967295 is the library's own reason for refusing it"},
         kLoaded,
         "refused by QCWWAN.dll with status -1",
         -1,
         false},
        {"a failed firmware query",
         {{"firmware_status", "9"}},
         {"3"},
         {"Kivmod: GetFirmwareInfo failed with status 9: the numbers shown are not the module's "
          "firmware"},
         "unknown: the module's firmware query failed with status 9",
         kInitiated,
         0,
         false},
        {"no module",
         {{"attached", "0"}},
         {"3"},
         {notAnswering},
         "unknown: the module is not answering",
         kInitiated,
         0,
         false},
        {"no store, and a folder path",
         {{"store", ""}},
         {"D:\\fw\\img"},
         {},
         kLoaded,
         kInitiated,
         0,
         false},
        {"a quoted path ending in a backslash",
         {},
         {"D:\\My Images\\3\\"},
         {},
         kLoaded,
         kInitiated,
         0,
         false},
        {"two images", {}, {"3", "4"}, {}, kLoaded, kOneImage, 160, false},
        {"an unquoted path with spaces",
         {},
         {"D:\\My", "Images\\3"},
         {},
         kLoaded,
         kOneImage,
         160,
         false},
        {"no image", {}, {}, {}, kLoaded, kOneImage, 160, false},
        {"an empty image", {}, {""}, {}, kLoaded, kOneImage, 160, false},
        {"a request for help", {}, {"/?"}, {}, kLoaded, kOneImage, 160, false},
        {"a request for the version",
         {},
         {"--version"},
         {},
         "unknown: Kivmod gave its version alone",
         "none made: --version asks Kivmod for its version, and names no image",
         160,
         false},
        {"a name leading out of the store",
         {},
         {".."},
         {"Kivmod: .. names no subfolder of the store: a part of a name made only of dots or "
          "spaces, such as .., leads to the Packages folder or out of it; nothing was asked of "
          "the library. A folder elsewhere is given by its path, with backslashes"},
         kLoaded,
         "none made: Kivmod asked nothing of QCWWAN.dll; its standard error says why",
         160,
         false},
        {"the library ending the run in the request",
         {{"fault_in", "UpgradeFirmwareA"}, {"fault", "exit"}, {"fault_amount", "0"}},
         {"3"},
         {"Kivmod: QCWWAN.dll ended the process in UpgradeFirmwareA"},
         kLoaded,
         "unknown: the run ended abnormally with status 1067",
         1067,
         false},
        // After its answer, the status is that of the run's end, not the
        // library's answer: the answer is told all the same.
        {"a crash while unloading, after the request was initiated",
         {{"fault_in", "unload_after_upgrade"}, {"fault", "null_write"}},
         {"3"},
         {"Kivmod: QCWWAN.dll crashed while unloading (access violation writing 0x00000000 at "
          "QCWWAN.dll+0x...)"},
         kLoaded,
         std::string(kInitiated) + "; the run then ended abnormally with status -1073741819",
         -1073741819,
         true},
        {"the library ending the run while unloading, after refusing the request",
         {{"upgrade_status", "4"},
          {"fault_in", "unload_after_upgrade"},
          {"fault", "exit"},
          {"fault_amount", "0"}},
         {"3"},
         {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status 4 is "
          "the library's own reason for refusing it",
          "Kivmod: QCWWAN.dll ended the process while unloading"},
         kLoaded,
         "refused by QCWWAN.dll; the run then ended abnormally with status 1067",
         1067,
         false},
        {"a crash in the request",
         {{"fault_in", "UpgradeFirmwareA"}, {"fault", "null_write"}},
         {"3"},
         {"Kivmod: QCWWAN.dll crashed in UpgradeFirmwareA (access violation writing 0x00000000 at "
          "QCWWAN.dll+0x...)"},
         kLoaded,
         "unknown: the run ended abnormally with status -1073741819",
         -1073741819,
         true},
        {"an abort in the firmware query, the status positive",
         {{"fault_in", "GetFirmwareInfo"}, {"fault", "abort"}},
         {"3"},
         {"Kivmod: QCWWAN.dll crashed in GetFirmwareInfo (aborted)"},
         "unknown: Kivmod ended before reporting it",
         "unknown: the run ended abnormally with status 1073741845",
         1073741845,
         true},
    };
    Image("D:\\fw\\img", kImage);
    Image("D:\\My Images\\3", kImage);
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(o.what);
      if (o.crashes && Emulated32Bit()) continue;
      StoreWithImage3(o.module);
      ExpectErrors(o.errors);
      EXPECT_EQ(Said(o.loaded, o.request, o.status), RunScript(shell, o.images));
      if (o.request.rfind("none made", 0) == 0) {
        EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
      }
      if (o.request.rfind(kInitiated, 0) == 0 && o.images == std::vector<std::string>{"3"}) {
        EXPECT_EQ("D:\\Store\\Packages\\3", Pending());
      }
    }
    StoreWithImage3();
    ExpectErrors({});
    EXPECT_EQ(Said(kLoaded, kInitiated, 0), RunScript(shell, {"D:\\My Images\\3\\"}));
    EXPECT_EQ("D:\\My Images\\3", Pending());

    fs::remove(caseDir_ + "/bin/QCWWAN.dll");
    ExpectErrors({NotFound(Location::PlainName), NotFound(Location::InstallationPath),
                  NotFound(Location::X86InstallationPath)});
    EXPECT_EQ(Said("unknown: no usable QCWWAN.dll", kNoLibrary, 999), RunScript(shell, {"3"}));
    // With no library the listing cannot run either, which wins over 160.
    EXPECT_EQ(Said("unknown: no usable QCWWAN.dll", kNoLibrary, 999), RunScript(shell, {"3", "4"}));
  }
};

TEST_P(DeploymentScript, CmdSaysEveryOutcome) { ExpectEveryOutcome(Shell::Cmd); }

// Kivmod.exe from the MSI's layout (the script in Kivmod\examples\,
// Kivmod.exe in Kivmod\) as from the zip's (bin\ beside examples\), from
// %KIVMOD% over both, and a missing one told apart from every outcome.
TEST_P(DeploymentScript, CmdFindsKivmodInEitherLayout) {
  StoreWithImage3();
  const std::string msi = caseDir_ + "/msi";
  CopyScriptsTo(msi + "/examples");
  fs::copy_file(caseDir_ + "/bin/Kivmod.exe", msi + "/Kivmod.exe");
  fs::copy_file(caseDir_ + "/bin/QCWWAN.dll", msi + "/QCWWAN.dll");
  EXPECT_EQ(Said(kLoaded, kInitiated, 0), RunCmdScript("3", "msi\\examples\\request-firmware"));
  EXPECT_EQ(Said(kLoaded, kInitiated, 0), RunCmdScript("3"));

  fs::remove(caseDir_ + "/bin/Kivmod.exe");
  const std::string missing = "request: none made: there is no Kivmod.exe at " +
                              ShownInCaseFolder("Kivmod.exe") + " nor " + ShownInCaseFolder("bin") +
                              "\\Kivmod.exe\n";
  EXPECT_EQ("loaded: unknown: there is no Kivmod.exe to ask\n" + missing +
                "status=" + std::to_string(SCRIPT_KIVMOD_NOT_RUN) + "\n",
            RunCmdScript("3"));
  EXPECT_EQ(
      Said(kLoaded, kInitiated, 0),
      WithoutCr(RunBatch({"@set KIVMOD=" + ShownInCaseFolder("msi") + "\\Kivmod.exe",
                          "@cmd /c examples\\request-firmware.cmd 3", "@echo status=%ERRORLEVEL%"})
                    .output));
}

// A KIVMOD left behind, naming a Kivmod.exe that is gone, is the one Kivmod.exe
// tried even with one installed: the script names it and where it was named.
TEST_P(DeploymentScript, CmdTriesOnlyTheKivmodThatKivmodNames) {
  StoreWithImage3();
  EXPECT_EQ(
      "loaded: unknown: there is no Kivmod.exe to ask\n"
      "request: none made: there is no Kivmod.exe at C:\\old\\Kivmod.exe (named by "
      "KIVMOD)\nstatus=" +
          std::to_string(SCRIPT_KIVMOD_NOT_RUN) + "\n",
      WithoutCr(RunBatch({"@set KIVMOD=C:\\old\\Kivmod.exe",
                          "@cmd /c examples\\request-firmware.cmd 3", "@echo status=%ERRORLEVEL%"})
                    .output));
  EXPECT_FALSE(LibraryAsked("QCWWANConnect"));
}

// With no TEMP folder for Kivmod's report, Kivmod is not run, and the script
// says why rather than report a run that did not happen.
TEST_P(DeploymentScript, CmdWithoutATempFolderSaysSo) {
  StoreWithImage3();
  EXPECT_EQ(
      "loaded: unknown: Kivmod was not run\n"
      "request: none made: TEMP names no folder for Kivmod's report: C:\\nowhere\n"
      "status=" +
          std::to_string(SCRIPT_NO_FOLDER_FOR_REPORT) + "\n",
      WithoutCr(RunBatch({"@set TEMP=C:\\nowhere", "@cmd /c examples\\request-firmware.cmd 3",
                          "@echo status=%ERRORLEVEL%"})
                    .output));
  EXPECT_FALSE(LibraryAsked("QCWWANConnect"));
}

// Two runs started together, each held two seconds in UpgradeFirmwareA so
// that they overlap, and drawing the same %RANDOM% numbers (set in the
// environment here; cmd processes started together can draw them): each
// reads its own document, in a folder of its own in TEMP, and leaves none.
TEST_P(DeploymentScript, CmdRunsAtTheSameTimeReadOnlyTheirOwnDocuments) {
  StoreWithImage3({{"fault_in", "UpgradeFirmwareA"}, {"fault", "hang"}, {"fault_amount", "2"}});
  fs::create_directories(caseDir_ + "/tmp");
  const std::vector<std::string> images = {"3", "99"};
  for (const std::string& image : images) {
    std::ofstream(caseDir_ + "/run-" + image + ".bat", std::ios::binary)
        << "@cmd /c examples\\request-firmware.cmd " << image << " >run-" << image << ".txt 2>run-"
        << image << ".err\r\n@echo status=%ERRORLEVEL%>>run-" << image << ".txt\r\n@echo done>run-"
        << image << ".done\r\n";
  }
  RunBatch({"@set TEMP=" + ShownInCaseFolder("tmp"), "@set RANDOM=7",
            "@start \"\" /b cmd /c run-3.bat", "@start \"\" /b cmd /c run-99.bat",
            "@echo both started"});
  for (int waited = 0; waited < 1200; ++waited) {
    if (fs::exists(caseDir_ + "/run-3.done") && fs::exists(caseDir_ + "/run-99.done")) break;
    usleep(100 * 1000);
  }
  EXPECT_EQ(Said(kLoaded, kInitiated, 0), WithoutCr(ReadFile(caseDir_ + "/run-3.txt")));
  EXPECT_EQ("", WithoutCr(ReadFile(caseDir_ + "/run-3.err")));
  EXPECT_EQ(Said(kLoaded, "refused by QCWWAN.dll with status 4", 4),
            WithoutCr(ReadFile(caseDir_ + "/run-99.txt")));
  EXPECT_EQ("Kivmod: the folder D:\\Store\\Packages\\99 does not exist\n",
            WithoutCr(ReadFile(caseDir_ + "/run-99.err")));
  EXPECT_EQ("D:\\Store\\Packages\\3", Pending());
  EXPECT_TRUE(fs::is_empty(caseDir_ + "/tmp"));
}

// Another program named find earlier on PATH (the Unix find that comes with
// Git or Cygwin; here a batch file that finds nothing) never reads the
// document: the script asks Windows' own.
TEST_P(DeploymentScript, CmdReadsTheDocumentWithWindowsOwnFind) {
  StoreWithImage3();
  fs::create_directories(caseDir_ + "/tools");
  std::ofstream(caseDir_ + "/tools/find.cmd", std::ios::binary) << "@exit /b 1\r\n";
  EXPECT_EQ(
      Said(kLoaded, kInitiated, 0),
      WithoutCr(RunBatch({"@set PATH=" + ShownInCaseFolder("tools") + ";%PATH%",
                          "@cmd /c examples\\request-firmware.cmd 3", "@echo status=%ERRORLEVEL%"})
                    .output));
}

// The PowerShell cases run apart from the rest of the Wine suite
// (tests/CMakeLists.txt): where pwsh cannot be installed they are skipped,
// and a skip must hide no other case.
class PowerShellScript : public DeploymentScript {
 protected:
  void SetUp() override {
    DeploymentScript::SetUp();
    std::string whyNot;
    if (!PowerShellRuns(&whyNot)) GTEST_SKIP() << whyNot;
    fs::copy_file(KIVMOD_SOURCE_DIR "/tests/e2e/kivmod_under_wine.ps1",
                  caseDir_ + "/kivmod-under-wine.ps1", fs::copy_options::overwrite_existing);
  }
  // A stand-in Kivmod.exe at `file`: a Linux script that runs the case's
  // Kivmod.exe under Wine (its status keeps 8 bits, enough for 0).
  void KivmodExeRunningUnderWine(const std::string& file) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "#!/bin/sh\nexec \"$KIVMOD_TEST_WINE\" '" << caseDir_
                        << "/bin/Kivmod.exe' \"$@\"\n";
    chmod(file.c_str(), 0755);
  }
};

TEST_P(PowerShellScript, SaysEveryOutcome) { ExpectEveryOutcome(Shell::PowerShell); }

TEST_P(PowerShellScript, SaysEveryOutcomeToAStrictCaller) {
  powerShellCaller_ = kStrictCaller;
  ExpectEveryOutcome(Shell::PowerShell);
}

// A Kivmod that ended with 0 but whose document did not arrive (here a
// stand-in that writes nothing): the outcome is unknown, never told as 0.
TEST_P(PowerShellScript, AReportNotReadNeverEndsWithZero) {
  StoreWithImage3();
  std::ofstream(caseDir_ + "/silent.ps1") << "exit 0\n";
  for (const std::string& caller : {std::string(), std::string(kStrictCaller)}) {
    SCOPED_TRACE(caller);
    EXPECT_EQ(Said("unknown: Kivmod's report could not be read",
                   "unknown: Kivmod ended with status 0, but its report could not be read in "
                   "full; the request may have gone through",
                   SCRIPT_REPORT_NOT_READ),
              RunPowerShellScript("-Kivmod ./silent.ps1 3", "examples\\request-firmware", caller));
  }
}

TEST_P(PowerShellScript, FindsKivmodInEitherLayout) {
  StoreWithImage3();
  Image("D:\\My Images\\3", kImage);
  CopyScriptsTo(caseDir_ + "/msi/examples");
  KivmodExeRunningUnderWine(caseDir_ + "/msi/Kivmod.exe");
  CopyScriptsTo(caseDir_ + "/zip/examples");
  KivmodExeRunningUnderWine(caseDir_ + "/zip/bin/Kivmod.exe");
  EXPECT_EQ(Said(kLoaded, kInitiated, 0),
            RunPowerShellScript("3", "msi\\examples\\request-firmware"));
  // Windows PowerShell quotes an argument with spaces without doubling its
  // trailing backslashes; so does PowerShell 7 set to Legacy.
  EXPECT_EQ(Said(kLoaded, kInitiated, 0),
            RunPowerShellScript("'D:\\My Images\\3\\'", "zip\\examples\\request-firmware",
                                "$PSNativeCommandArgumentPassing = 'Legacy'; "));
  EXPECT_EQ("D:\\My Images\\3", Pending());

  // A missing Kivmod.exe ends with 9009, never with a $LASTEXITCODE left unset.
  fs::remove(caseDir_ + "/bin/Kivmod.exe");
  const std::string missing = "request: none made: there is no Kivmod.exe at " + caseDir_ +
                              "/Kivmod.exe nor " + caseDir_ + "/bin/Kivmod.exe\n";
  EXPECT_EQ("loaded: unknown: there is no Kivmod.exe to ask\n" + missing +
                "status=" + std::to_string(SCRIPT_KIVMOD_NOT_RUN) + "\n",
            RunPowerShellScript("3"));
  EXPECT_EQ(
      "loaded: unknown: there is no Kivmod.exe to ask\n"
      "request: none made: there is no Kivmod.exe at ./nowhere/Kivmod.exe (given as -Kivmod)\n"
      "status=" +
          std::to_string(SCRIPT_KIVMOD_NOT_RUN) + "\n",
      RunPowerShellScript("-Kivmod ./nowhere/Kivmod.exe 3"));
  // A KIVMOD left behind is the one Kivmod.exe tried, even with one installed.
  EXPECT_EQ(
      "loaded: unknown: there is no Kivmod.exe to ask\n"
      "request: none made: there is no Kivmod.exe at ./old/Kivmod.exe (named by KIVMOD)\n"
      "status=" +
          std::to_string(SCRIPT_KIVMOD_NOT_RUN) + "\n",
      RunPowerShellScript("3", "msi\\examples\\request-firmware",
                          "$env:KIVMOD = './old/Kivmod.exe'; "));
}

// The Linux Kivmod is a program PowerShell runs as it runs Kivmod.exe on
// Windows, with no wrapper between: a strict caller's preferences act on it
// as they would there. Its statuses keep 8 bits, and a crash ends it by the
// signal (128 and the signal's number, as .NET tells it).
class PowerShellScriptWithLinuxKivmod : public PowerShellScript {};

TEST_P(PowerShellScriptWithLinuxKivmod, SaysTheOutcomeToAnyCaller) {
  const std::string folderHolds =
      "Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and "
      "apps.mbn; status ";
  auto refused = [this](uint32_t status) {
    return "refused by QCWWAN.dll with status " + std::to_string(ExitCodeFor(status));
  };
  const Outcome outcomes[] = {
      {"initiated", {}, {"3"}, {}, kLoaded, kInitiated, 0, false},
      {"refused",
       {},
       {"99"},
       {"Kivmod: the folder D:\\Store\\Packages\\99 does not exist"},
       kLoaded,
       refused(4),
       4,
       false},
      {"the library's own 29",
       {{"upgrade_status", "29"}},
       {"3"},
       {folderHolds + "29 is the library's own reason for refusing it"},
       kLoaded,
       refused(29),
       29,
       false},
      {"the library's own 160",
       {{"upgrade_status", "160"}},
       {"3"},
       {folderHolds + "160 is the library's own reason for refusing it"},
       kLoaded,
       refused(160),
       160,
       false},
      {"the library's own 999",
       {{"upgrade_status", "999"}},
       {"3"},
       {folderHolds + "999 is the library's own reason for refusing it"},
       kLoaded,
       refused(999),
       ExitCodeFor(999),
       false},
      {"the library's own 1073741845",
       {{"upgrade_status", "1073741845"}},
       {"3"},
       {folderHolds + "1073741845 is the library's own reason for refusing it"},
       kLoaded,
       refused(1073741845),
       ExitCodeFor(1073741845),
       false},
      {"a crash while unloading, after the request was initiated",
       {{"fault_in", "unload_after_upgrade"}, {"fault", "null_write"}},
       {"3"},
       {"Kivmod: QCWWAN.dll crashed while unloading (access violation writing 0x00000000 at "
        "QCWWAN.dll+0x...)"},
       kLoaded,
       std::string(kInitiated) + "; the run then ended abnormally with status 139",
       139,
       true},
      {"the version",
       {},
       {"--version"},
       {},
       "unknown: Kivmod gave its version alone",
       "none made: --version asks Kivmod for its version, and names no image",
       160,
       false},
  };
  auto expect = [this](const Outcome& o, const std::string& caller) {
    SCOPED_TRACE(std::string(o.what) + (caller.empty() ? "" : ", to a strict caller"));
    StoreWithImage3(o.module);
    ExpectErrors(o.errors);
    EXPECT_EQ(Said(o.loaded, o.request, o.status),
              RunPowerShellScript("-Kivmod ./bin/Kivmod '" + o.images[0] + "'",
                                  "examples\\request-firmware", caller));
  };
  for (const Outcome& o : outcomes) expect(o, kStrictCaller);
  // A plain caller: the refusal and the crash, the two a strict caller got wrong.
  expect(outcomes[1], "");
  expect(outcomes[6], "");
  // A Kivmod that cannot be started is told apart from one that ran.
  ExpectErrors({});
  fs::permissions(caseDir_ + "/bin/Kivmod",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  for (const std::string& caller : {std::string(), std::string(kStrictCaller)}) {
    SCOPED_TRACE(caller);
    std::string said = RunPowerShellScript("-Kivmod ./bin/Kivmod 3", "examples\\request-firmware",
                                           caller + "[Console]::SetError([IO.TextWriter]::Null); ");
    EXPECT_EQ(
        "loaded: unknown: Kivmod.exe could not be started\n"
        "request: none made: ./bin/Kivmod could not be started\nstatus=" +
            std::to_string(SCRIPT_KIVMOD_NOT_RUN) + "\n",
        said);
  }
}

INSTANTIATE_FOR_WINE(DeploymentScript);
INSTANTIATE_FOR_WINE(PowerShellScript);
INSTANTIATE_FOR_LINUX(PowerShellScriptWithLinuxKivmod);

}  // namespace
