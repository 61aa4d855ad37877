// The scene a case sets before running Kivmod: its own folder with Kivmod
// in bin/, the drives, where the library lies, the module and its images.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "case_parts.h"
#include "drive_paths.h"
#include "kivmod_case.h"

namespace fs = std::filesystem;

static std::string Executable(const Flavour& flavour) {
  return flavour.buildDir + (flavour.underWine ? "/bin/Kivmod.exe" : "/bin/Kivmod");
}

static void CopyInto(const std::string& file, const std::string& folder, const std::string& name) {
  fs::create_directories(folder);
  fs::copy_file(file, folder + "/" + name, fs::copy_options::overwrite_existing);
}

void KivmodCase::SetUp() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  caseDir_ = std::string(KIVMOD_E2E_WORK_DIR) + "/" + name;
  fs::remove_all(caseDir_);
  fs::create_directories(caseDir_ + "/root/drive_c");
  fs::create_directories(caseDir_ + "/root/drive_d");
  CopyInto(Executable(GetParam()), caseDir_ + "/bin",
           GetParam().underWine ? "Kivmod.exe" : "Kivmod");
  fs::permissions(caseDir_ + "/bin/" + (GetParam().underWine ? "Kivmod.exe" : "Kivmod"),
                  fs::perms::owner_all, fs::perm_options::add);
  // The test's own simulator calls (state, images, relative folders) see what the case sees.
  fs::current_path(caseDir_);
  setenv("KIVMOD_DRIVE_ROOT", (caseDir_ + "/root").c_str(), 1);
  setenv("QCWWAN_SIM_STATE", (caseDir_ + "/qcwwan-sim.state").c_str(), 1);
  if (GetParam().underWine) {
    ASSERT_FALSE(GetParam().wine.empty() || std::string(KIVMOD_WINE64).empty())
        << "Wine is not installed (scripts/test installs wine64 and wine32:i386)";
    std::string prefix = WinePrefix(GetParam().bits);
    std::string driveD = prefix + "/dosdevices/d:";
    fs::remove(driveD);
    fs::create_directory_symlink(caseDir_ + "/root/drive_d", driveD);
  }
}

void KivmodCase::TearDown() {
  ValidateJsonDocuments();
  if (!GetParam().underWine) return;
  fs::remove_all(WinePrefix() + "/drive_c/Program Files/HPQ");
  fs::remove_all(WinePrefix() + "/drive_c/Program Files (x86)/HPQ");
  fs::remove_all(WinePrefix() + "/drive_c/QCWWAN");
}

static std::string SimulatorLibrary(const Flavour& flavour, LibraryVariant variant) {
  if (flavour.underWine && variant == LibraryVariant::Versioned) {
    return flavour.buildDir + "/simulator-versioned/QCWWAN.dll";
  }
  if (flavour.underWine && variant == LibraryVariant::DamagedVersion) {
    return flavour.buildDir + "/simulator-damaged-version/QCWWAN.dll";
  }
  const char* suffix = variant == LibraryVariant::WithoutSendSms ? "-without-sendsms" : "";
  return flavour.buildDir + "/" + flavour.simulatorFolder + suffix + "/QCWWAN.dll";
}

void KivmodCase::LibraryBesideKivmod(LibraryVariant variant) {
  CopyInto(SimulatorLibrary(GetParam(), variant), caseDir_ + "/bin", "QCWWAN.dll");
}

// An installation path's file on this machine: under the case's drive
// root on Linux, in the Wine prefix's drive_c under Wine.
std::string KivmodCase::InstallationFile(Location location) const {
  const std::string windowsPath = WindowsInstallationPath(location);
  if (!GetParam().underWine) {
    char native[4096];
    EXPECT_TRUE(MapDrivePath(windowsPath.c_str(), native, sizeof native));
    return native;
  }
  std::string file = WinePrefix() + "/drive_c/" + windowsPath.substr(3);
  std::replace(file.begin(), file.end(), '\\', '/');
  return file;
}

void KivmodCase::LibraryAt(Location location, LibraryVariant variant) {
  fs::path file = InstallationFile(location);
  CopyInto(SimulatorLibrary(GetParam(), variant), file.parent_path(), "QCWWAN.dll");
}

void KivmodCase::LibraryWithCompanionAt(Location location, bool companionBeside, CompanionUse use) {
  fs::path folder = fs::path(InstallationFile(location)).parent_path();
  std::string built = GetParam().buildDir + "/simulator-with-companion/";
  std::string library =
      use == CompanionUse::Imported ? built : GetParam().buildDir + "/simulator-loading-companion/";
  CopyInto(library + "QCWWAN.dll", folder, "QCWWAN.dll");
  if (companionBeside) CopyInto(built + "qccompanion.dll", folder, "qccompanion.dll");
}

void KivmodCase::OwnRuntimeBesideKivmod(void) {
  if (GetParam().underWine) {
    CopyInto(GetParam().buildDir + "/simulator/qcsim_ucrt.dll", caseDir_ + "/bin",
             "qcsim_ucrt.dll");
  }
}

void KivmodCase::LibraryIn(const std::string& folder) {
  CopyInto(SimulatorLibrary(GetParam(), LibraryVariant::Complete), folder, "QCWWAN.dll");
}

void KivmodCase::FileBesideKivmodAsLibrary(const std::string& file) {
  CopyInto(file, caseDir_ + "/bin", "QCWWAN.dll");
}

void KivmodCase::StoreWithImage3(const std::map<std::string, std::string>& settings) {
  std::map<std::string, std::string> all = settings;
  all.emplace("store", "D:\\Store");
  Module(all);
  Image("D:\\Store\\Packages\\3", SimDescriptor{{18, 2, 3, 2, 0}});
}

void KivmodCase::NoCoreDumps(void) {
  rlimit noCore = {0, 0};
  getrlimit(RLIMIT_CORE, &noCore);
  noCore.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &noCore);
}

bool KivmodCase::Emulated32Bit(void) const {
  const char* emulator = getenv("KIVMOD_32BIT_EMULATOR");
  return GetParam().bits == 32 && emulator && emulator[0];
}

void KivmodCase::Module(const std::map<std::string, std::string>& settings) {
  SimState state = DefaultSimState();
  for (const auto& setting : settings) {
    std::string problem;
    ASSERT_TRUE(CheckSimSetting(setting.first, setting.second, &problem))
        << setting.first << ": " << problem;
    state[setting.first] = setting.second;
  }
  ASSERT_TRUE(SaveSimState(state));
}

void KivmodCase::Image(const std::string& windowsFolder, const SimDescriptor& descriptor,
                       bool withApps) {
  ASSERT_TRUE(WriteImage(windowsFolder, descriptor, withApps)) << windowsFolder;
}

std::string KivmodCase::NativePath(const std::string& windowsPath) {
  char native[4096];
  EXPECT_TRUE(MapDrivePath(windowsPath.c_str(), native, sizeof native));
  return native;
}

void KivmodCase::Folder(const std::string& windowsFolder) {
  ASSERT_TRUE(CreateFolders(windowsFolder)) << windowsFolder;
}

void KivmodCase::PlainFile(const std::string& windowsPath) {
  std::ofstream(NativePath(windowsPath)) << "not firmware\n";
}
