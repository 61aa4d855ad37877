// Running Kivmod as a case asks (directly, on a terminal, without privileges, through
// cmd) and reading back what it wrote: standard output and error, its exit
// status, and the calls the simulated library was asked.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "case_parts.h"
#include "kivmod_case.h"
#include "read_file.h"

namespace fs = std::filesystem;

RunResult RunInFolder(const std::string& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, size_t readLimit,
                      const RunRequest& how) {
  RunRequest request = how;
  request.argv = argv;
  request.environment = environment;
  request.folder = folder;
  request.errorsFile = folder + "/stderr.txt";
  request.readLimit = readLimit;
  return RunProcess(request);
}

// Wine may fail on its own: before Kivmod.exe runs at all (a wineserver that
// cannot be reached, a prefix still starting), when it printed nothing and its
// own complaint, or nothing at all, is on standard error; or, under load, in a
// process's talk with its wineserver ("wine client error", which no code of
// ours writes), at any time. Kivmod writes its banner before anything else,
// so a run with no word on either stream never reached it: were that a fault
// of ours, such as Kivmod.exe failing to load, the run tried once more would
// fail the same way and fail the case. A crash of ours says "Unhandled" and
// is never taken for Wine's own. Under load Wine's cmd also fails, now and
// then, to find a program that is there (cmd and find in system32, seen in
// a batch file of no code of ours too) and says "Can't recognize": no code
// of ours writes those words, and a program truly missing is missing again.
// Where a shell stands between the case and Kivmod.exe, the shell's own
// lines come out whatever Wine did, and Wine's complaint alone tells.
static bool WineFailedOnItsOwn(const RunResult& run, const RunRequest& how, bool shellBetween) {
  const std::string& errors = run.errors;
  if (errors.find("Unhandled") != std::string::npos) return false;
  if (errors.find("wine client error") != std::string::npos) return true;
  if (errors.find("Can't recognize '") != std::string::npos) return true;
  bool wineComplained = errors.find("wine: could not") != std::string::npos ||
                        errors.find("wine: failed") != std::string::npos;
  if (shellBetween && wineComplained) return true;
  bool silent = how.outputFile.empty() && errors.empty() && run.exitCode >= 0;
  return run.output.empty() && (wineComplained || silent);
}

// On a terminal, Wine runs a console host of its own (64-bit) beside
// Kivmod.exe, and under load it has been seen to crash at an address no
// 32-bit program can have. Only that case counts as Wine's own: a crash of
// the 32-bit Kivmod.exe lies below 4 GiB, and the 64-bit Kivmod.exe's cannot
// be told apart, so there a crash always fails the case.
static bool ConsoleHostCrashed(const RunResult& run, const Flavour& flavour) {
  static const char crash[] = "wine: Unhandled page fault on read access to ";
  size_t found = run.errors.find(crash);
  if (found == std::string::npos || flavour.bits != 32) return false;
  size_t at = run.errors.find(" at address ", found);
  if (at == std::string::npos) return false;
  unsigned long long address = strtoull(run.errors.c_str() + at + 12, nullptr, 16);
  return address > 0xFFFFFFFFull;
}

// Wine's own notes on standard error: "0024:err:module:..." and the like.
// A crash ("wine: Unhandled page fault...") stays, so that it fails the case.
static std::string WithoutWinesNotes(const std::string& errors) {
  std::string kept;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    bool debugChannel = line.size() > 5 && line[4] == ':' &&
                        line.find_first_not_of("0123456789abcdef") == 4 &&
                        (line.compare(5, 4, "err:") == 0 || line.compare(5, 6, "fixme:") == 0 ||
                         line.compare(5, 5, "warn:") == 0);
    if (!debugChannel) kept += line + "\n";
  }
  if (!errors.empty() && errors.back() != '\n' && !kept.empty()) kept.pop_back();
  return kept;
}

std::string WithCrashAddressesHidden(const std::string& errors) {
  // Where the faulting instruction lies changes with every build of the
  // library, and with where the system put it: "at QCWWAN.dll+0x1a2b)"
  // becomes "at QCWWAN.dll+0x...)", "at 0x7f0012345678)" "at 0x...)".
  static const std::regex place(R"(([ (])at ((?:[^ ()+]+\+)?0x)[0-9a-f]+\))");
  return std::regex_replace(errors, place, "$1at $2...)");
}

static std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult KivmodCase::Run(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& extraEnvironment,
                          size_t readLimit) {
  const Flavour& flavour = GetParam();
  std::vector<std::string> argv;
  if (flavour.underWine) argv.push_back(flavour.wine);
  argv.push_back(caseDir_ + "/bin/" + (flavour.underWine ? "Kivmod.exe" : "Kivmod"));
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  static const char* const replaced[] = {
      "KIVMOD_DRIVE_ROOT=", "QCWWAN_SIM_STATE=", "LD_LIBRARY_PATH=", "WINEPREFIX=", "WINEDEBUG="};
  std::vector<std::string> env;
  for (const std::string& e : CurrentEnvironment()) {
    bool keep = true;
    for (const char* name : replaced) keep = keep && e.compare(0, strlen(name), name) != 0;
    if (keep) env.push_back(e);
  }
  // The simulator finds its state as qcwwan-sim.state in the working folder.
  bool unprivileged = launch_ == Launch::WithoutPrivileges && geteuid() == 0;
  if (flavour.underWine && unprivileged) {
    std::string prefix = UnprivilegedWinePrefix();
    env.push_back("WINEPREFIX=" + prefix);
    env.push_back("WINEDEBUG=-all");
    std::string driveD = prefix + "/dosdevices/d:";
    fs::remove(driveD);
    fs::create_directory_symlink(caseDir_ + "/root/drive_d", driveD);
  } else if (flavour.underWine) {
    env.push_back("WINEPREFIX=" + WinePrefix());
    env.push_back("WINEDEBUG=-all");
  } else {
    env.push_back("KIVMOD_DRIVE_ROOT=" + caseDir_ + "/root");
  }
  // The simulated library records every call it is asked, in the case's folder.
  env.push_back("QCWWAN_SIM_RECORD=qcwwan-sim.record");
  fs::remove(caseDir_ + "/qcwwan-sim.record");
  // A case's own setting of a variable replaces the run's.
  for (const auto& extra : extraEnvironment) {
    const std::string name = extra.first + "=";
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&name](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    env.push_back(name + extra.second);
  }
  if (launch_ == Launch::OnTerminal) {
    std::string command = "exec";
    for (const std::string& a : argv) command += " " + ShellQuoted(a);
    argv = {KIVMOD_SCRIPT, "-q", "-e", "-c", command, "/dev/null"};
  } else if (unprivileged) {
    argv = WithoutPrivileges(argv);
  } else if (launch_ == Launch::ThroughCmd) {
    // A batch file: Wine would quote a command given to cmd /c once more.
    std::ofstream(caseDir_ + "/kivmod.bat", std::ios::binary) << batch_;
    argv = {KIVMOD_WINE64, "cmd", "/c", "kivmod.bat"};
  } else if (launch_ == Launch::InPowerShell) {
    argv = {KIVMOD_PWSH, "-NoProfile", "-NonInteractive", "-Command", batch_};
  }
  // What the simulated module was before the run, for a run tried once more.
  const std::string stateFile = caseDir_ + "/qcwwan-sim.state";
  const bool stateKept = fs::exists(stateFile);
  const std::string stateBefore = stateKept ? ReadFile(stateFile) : std::string();
  RunResult result = RunInFolder(caseDir_, argv, env, readLimit, how_);
  // A run that Wine spoilt on its own is said out loud and tried once more,
  // the same way and on the simulated module as it was before; a second
  // failure fails the case.
  auto tryOnceMore = [&](const char* why) {
    std::cerr << why << " (exit status " << result.exitCode
              << "), trying once more: " << result.errors << "\n";
    fs::remove(caseDir_ + "/qcwwan-sim.record");
    if (stateKept) std::ofstream(stateFile, std::ios::binary) << stateBefore;
    result = RunInFolder(caseDir_, argv, env, readLimit, how_);
  };
  if (flavour.underWine && launch_ == Launch::OnTerminal && ConsoleHostCrashed(result, flavour)) {
    tryOnceMore("Wine's console host crashed");
  }
  const bool shellBetween = launch_ == Launch::ThroughCmd || launch_ == Launch::InPowerShell;
  if (flavour.underWine && WineFailedOnItsOwn(result, how_, shellBetween)) {
    tryOnceMore("Wine failed on its own");
    if (WineFailedOnItsOwn(result, how_, shellBetween)) {
      ADD_FAILURE() << "Wine failed on its own twice (exit status " << result.exitCode
                    << "): " << result.errors;
    }
  }
  if (result.exitCode < 0) ADD_FAILURE() << result.errors;
  if (flavour.underWine) result.errors = WithoutWinesNotes(result.errors);
  // Anything but what the case expects is a crash, a sanitizer's report or
  // a diagnostic nobody asked for.
  if (!anyErrors_) {
    EXPECT_EQ(expectedErrors_, WithCrashAddressesHidden(result.errors))
        << "standard error of " << argv[0] << ": " << result.errors;
  }
  KeepJsonDocument(arguments, result);
  return result;
}

RunResult KivmodCase::RunWithAnyErrors(const std::vector<std::string>& arguments,
                                       const std::map<std::string, std::string>& extraEnvironment) {
  anyErrors_ = true;
  RunResult run = Run(arguments, extraEnvironment);
  anyErrors_ = false;
  return run;
}

RunResult KivmodCase::RunWithOutputTo(const std::string& file,
                                      const std::vector<std::string>& arguments) {
  how_.outputFile = file;
  RunResult run = Run(arguments);
  how_ = RunRequest();
  return run;
}

RunResult KivmodCase::RunInterruptedIn(const std::string& entryPoint,
                                       const std::vector<std::string>& arguments,
                                       const std::map<std::string, std::string>& extraEnvironment) {
  how_.signal = SIGINT;
  how_.signalWhen = [this, entryPoint]() { return LibraryAsked(entryPoint); };
  RunResult run = Run(arguments, extraEnvironment);
  how_ = RunRequest();
  return run;
}

RunResult KivmodCase::RunOnTerminal(const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& extraEnvironment) {
  if (std::string(KIVMOD_SCRIPT).empty()) {
    ADD_FAILURE() << "script (util-linux) is not installed";
    return {"", -1, ""};
  }
  launch_ = Launch::OnTerminal;
  RunResult run = Run(arguments, extraEnvironment);
  launch_ = Launch::Directly;
  std::string written;
  for (size_t i = 0; i < run.output.size(); ++i) {
    if (run.output.compare(i, 2, "\r\n") == 0) continue;
    written += run.output[i];
  }
  run.output = written;
  return run;
}

RunResult KivmodCase::RunWithoutPrivileges(const std::vector<std::string>& arguments,
                                           std::string* whyNot) {
  if (geteuid() == 0) {
    if (std::string(KIVMOD_SETPRIV).empty()) {
      *whyNot = "the tests run as root and setpriv (util-linux) is not installed";
      return {"", -1, ""};
    }
    RunResult probe = RunInFolder(caseDir_, WithoutPrivileges({"/bin/true"}), {});
    if (probe.exitCode != 0) {
      *whyNot = "the tests run as root and cannot drop their capabilities: " + probe.errors;
      return {"", -1, ""};
    }
  }
  whyNot->clear();
  launch_ = Launch::WithoutPrivileges;
  RunResult run = Run(arguments);
  launch_ = Launch::Directly;
  return run;
}

RunResult KivmodCase::RunThroughCmd(const std::string& commandLine) {
  return RunBatch({"@bin\\Kivmod.exe " + commandLine, "@exit /b %ERRORLEVEL%"});
}

RunResult KivmodCase::RunPowerShell(const std::string& command,
                                    const std::map<std::string, std::string>& extraEnvironment) {
  std::map<std::string, std::string> environment = extraEnvironment;
  // Nothing of pwsh's own: no telemetry, no check for updates.
  environment["POWERSHELL_TELEMETRY_OPTOUT"] = "1";
  environment["POWERSHELL_UPDATECHECK"] = "Off";
  launch_ = Launch::InPowerShell;
  batch_ = command;
  RunResult run = Run({}, environment);
  launch_ = Launch::Directly;
  return run;
}

RunResult KivmodCase::RunBatch(const std::vector<std::string>& lines,
                               const std::map<std::string, std::string>& extraEnvironment) {
  launch_ = Launch::ThroughCmd;
  batch_.clear();
  for (const std::string& line : lines) batch_ += line + "\r\n";
  RunResult run = Run({}, extraEnvironment);
  launch_ = Launch::Directly;
  return run;
}

std::string KivmodCase::ErrorLevelUnderCmd(const std::string& arguments) {
  std::vector<std::string> env = {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all",
                                  "PATH=/usr/bin:/bin"};
  // Left out under emulation (scripts/lib/emulate_32bit.sh says why).
  const char* second = getenv("KIVMOD_TEST_SECOND_MS");
  if (second) env.push_back(std::string("KIVMOD_TEST_SECOND_MS=") + second);
  std::string command = "bin\\Kivmod.exe " + arguments + " & echo ERRORLEVEL=%ERRORLEVEL%";
  RunResult run = RunInFolder(caseDir_, {KIVMOD_WINE64, "cmd", "/c", command}, env);
  size_t found = run.output.rfind("ERRORLEVEL=");
  if (found == std::string::npos) return "(none in: " + run.output + ")";
  std::string level = run.output.substr(found + strlen("ERRORLEVEL="));
  return level.substr(0, level.find_first_of("\r\n"));
}

RunResult KivmodCase::RunFaultControl(const std::string& mode) {
  std::vector<std::string> env;
  for (const std::string& e : CurrentEnvironment()) {
    if (e.rfind("WINEPREFIX=", 0) != 0 && e.rfind("WINEDEBUG=", 0) != 0) env.push_back(e);
  }
  env.push_back("WINEPREFIX=" + WinePrefix());
  env.push_back("WINEDEBUG=-all");
  const Flavour& flavour = GetParam();
  RunResult run = RunInFolder(
      caseDir_, {flavour.wine, flavour.buildDir + "/tests/kivmod_fault_control.exe", mode}, env);
  run.errors = WithoutWinesNotes(run.errors);
  return run;
}

RunResult KivmodCase::RunLinuxTool(const std::vector<std::string>& argv) {
  // C: where this flavour's Kivmod sees it: under Wine, the prefix's.
  std::vector<std::string> env;
  for (const std::string& e : CurrentEnvironment()) {
    if (e.rfind("KIVMOD_DRIVE_ROOT=", 0) != 0) env.push_back(e);
  }
  env.push_back("KIVMOD_DRIVE_ROOT=" + (GetParam().underWine ? WinePrefix() : caseDir_ + "/root"));
  return RunInFolder(caseDir_, argv, env);
}

std::vector<std::string> KivmodCase::RecordedCalls(void) {
  return ReadLines(caseDir_ + "/qcwwan-sim.record");
}

bool KivmodCase::LibraryAsked(const std::string& entryPoint) {
  for (const std::string& call : RecordedCalls()) {
    if (call.rfind(entryPoint, 0) == 0) return true;
  }
  return false;
}

std::string KivmodCase::AskedFolder(const std::string& call) {
  size_t resolved = call.find(" -> ");
  if (resolved != std::string::npos) return call.substr(resolved + 4);
  size_t path = call.find(' ');
  return path == std::string::npos ? "" : call.substr(path + 1);
}

std::vector<std::string> KivmodCase::FoldersReachedBy(const std::string& entryPoint) {
  std::vector<std::string> folders;
  for (const std::string& call : RecordedCalls()) {
    if (call.rfind(entryPoint + " ", 0) == 0) folders.push_back(AskedFolder(call));
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}
