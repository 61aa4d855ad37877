// The flavours a case runs on, and how each one names files, reports a
// missing library, ends its lines on standard error and keeps an exit status.
#include <algorithm>

#include "kivmod_case.h"

std::ostream& operator<<(std::ostream& out, const Flavour& flavour) { return out << flavour.name; }

std::string FlavourName(const ::testing::TestParamInfo<Flavour>& info) { return info.param.name; }

std::vector<Flavour> LinuxFlavour(void) {
  return {{"Linux", KIVMOD_LINUX_BUILD_DIR, false, "", "simulator",
           static_cast<int>(8 * sizeof(void*))}};
}

std::vector<Flavour> WineFlavours(void) {
  std::vector<Flavour> flavours;
  if (!std::string(KIVMOD_WIN64_BUILD_DIR).empty()) {
    flavours.push_back({"Wine64", KIVMOD_WIN64_BUILD_DIR, true, KIVMOD_WINE64, "simulator", 64});
  }
  if (!std::string(KIVMOD_WIN32_BUILD_DIR).empty()) {
    flavours.push_back(
        {"Wine32Stdcall", KIVMOD_WIN32_BUILD_DIR, true, KIVMOD_WINE32, "simulator", 32});
    flavours.push_back(
        {"Wine32Cdecl", KIVMOD_WIN32_BUILD_DIR, true, KIVMOD_WINE32, "simulator-cdecl", 32});
  }
  return flavours;
}

std::string WindowsInstallationPath(Location location) {
  static const char* const paths[] = {
      "",
      "C:\\Program Files\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
      "C:\\Program Files (x86)\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
  };
  return paths[static_cast<int>(location)];
}

// How Wine names a Unix path: asked of the script that knows it for Kivmod's
// scripts too.
static std::string AsWineSees(const std::string& unixPath) {
  RunRequest request;
  request.argv = {"/bin/bash", KIVMOD_SOURCE_DIR "/scripts/lib/windows_path.sh", unixPath};
  request.environment = {"PATH=/usr/bin:/bin"};
  RunResult run = RunProcess(request);
  EXPECT_EQ(0, run.exitCode) << "windows_path.sh " << unixPath << ": " << run.errors;
  std::string windowsPath = run.output;
  while (!windowsPath.empty() && windowsPath.back() == '\n') windowsPath.pop_back();
  return windowsPath;
}

std::string KivmodCase::ShownBesideKivmod(const std::string& name) const {
  return ShownInCaseFolder("bin/" + name);
}

std::string KivmodCase::ShownInCaseFolder(const std::string& name) const {
  std::string path = caseDir_ + "/" + name;
  return GetParam().underWine ? AsWineSees(path) : path;
}

std::string KivmodCase::ShownAtInstallationPath(Location location) const {
  if (GetParam().underWine) return WindowsInstallationPath(location);
  return InstallationFile(location);
}

std::string KivmodCase::NotFound(Location location) const {
  if (location == Location::PlainName) {
    // The folder itself, named without a separator at its end.
    const std::string folder = ShownInCaseFolder("bin");
    return GetParam().underWine
               ? "Kivmod: QCWWAN.dll: not found beside Kivmod.exe (" + folder +
                     "), in the system folders or on PATH"
               : "Kivmod: QCWWAN.dll: not found beside Kivmod (" + folder +
                     ") nor through the system loader's search (LD_LIBRARY_PATH and the "
                     "system's library folders)";
  }
  const std::string windowsPath = WindowsInstallationPath(location);
  if (GetParam().underWine) return "Kivmod: " + windowsPath + ": not found";
  return "Kivmod: " + windowsPath + ": not found (looked for as " +
         ShownAtInstallationPath(location) + ")";
}

void KivmodCase::ExpectErrors(const std::vector<std::string>& lines) {
  expectedErrors_.clear();
  for (const std::string& line : lines) {
    expectedErrors_ += line + (GetParam().underWine ? "\r\n" : "\n");
  }
}

int KivmodCase::ExitCodeFor(uint32_t status) const {
  if (GetParam().underWine) return static_cast<int>(status & 0xFF);
  return status > 255 ? 255 : static_cast<int>(status);
}
