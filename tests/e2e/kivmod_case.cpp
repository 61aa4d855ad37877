/*
 * Supports the end-to-end cases. Each case gets a fresh folder holding a copy of Kivmod, a
 * simulated library and the simulator's state. Kivmod runs as a child process, natively or under
 * Wine, and what it wrote is compared with expected text assembled by the free functions here. The
 * path through a case is SetUp, then the setup helpers (Module, Image, the Library functions,
 * Folder), then Run or one of its variants, and last the comparisons. The variants only set
 * launch_ and reset it to Directly afterwards. One Wine prefix per test process, and one for
 * nobody, is made on first use and shared by every case; a global gtest environment removes both
 * at the end. expectedErrors_ must be set before a run, because Run compares standard error with
 * it.
 */
#include "kivmod_case.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "drive_paths.h"
#include "platform.h"

namespace fs = std::filesystem;

// The parent's environment, which Run and RunLinuxTool copy into the child's.
extern char** environ;

// Expected texts already carry CR LF; AsWritten adds one more CR before each LF, so in the
// compared output these lines end in "\r\r\n".
const char* const kBanner =
    "Firmware Manager for Qualcomm Modules\r\nVersion 0.3, Date 2009-02-23\r\n\r\n";
const char* const kModuleNotAnswering = "WWAN module is not answering at present.\r\n";
const char* const kLibraryNotAnswering = "Sorry, QCWWAN.dll is not answering also.\r\n";
const char* const kNoMagazine = "\r\nNo firmware magazine availabe.\r\n\r\n";
const char* const kNoSubfolders = "    No subfolders available.\r\n";
const char* const kNoValidFirmware = "no valid firmware files in this subfolder\r\n";
// Where Kivmod looks for the library after its plain name, by Location.
static const char* const kInstallationPaths[] = {
    "",
    "C:\\Program Files\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
    "C:\\Program Files (x86)\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll",
};

// Lets gtest print a Flavour by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const Flavour& flavour) { return out << flavour.name; }

// Gives each instantiation its flavour's name as the parameter's suffix in test names.
std::string FlavourName(const ::testing::TestParamInfo<Flavour>& info) { return info.param.name; }

// Linux has a single flavour: not under Wine, with an empty Wine path, using the library from the
// "simulator" folder.
std::vector<Flavour> LinuxFlavour(void) {
  return {{"Linux", KIVMOD_LINUX_BUILD_DIR, false, "", "simulator"}};
}

// Wine flavours exist only for the builds whose directory macro is non-empty. The 32-bit build
// yields two flavours that share the build and the Wine binary and differ only in which simulator
// folder the library is copied from. With neither build the list is empty.
std::vector<Flavour> WineFlavours(void) {
  std::vector<Flavour> flavours;
  if (!std::string(KIVMOD_WIN64_BUILD_DIR).empty()) {
    flavours.push_back({"Wine64", KIVMOD_WIN64_BUILD_DIR, true, KIVMOD_WINE64, "simulator"});
  }
  if (!std::string(KIVMOD_WIN32_BUILD_DIR).empty()) {
    flavours.push_back({"Wine32Stdcall", KIVMOD_WIN32_BUILD_DIR, true, KIVMOD_WINE32, "simulator"});
    flavours.push_back(
        {"Wine32Cdecl", KIVMOD_WIN32_BUILD_DIR, true, KIVMOD_WINE32, "simulator-cdecl"});
  }
  return flavours;
}

// Puts a CR before every LF, even one already preceded by a CR. For example, "x\n" becomes "x\r\n"
// and "a\r\n" becomes "a\r\r\n".
std::string AsWritten(const std::string& messages) {
  std::string written;
  for (char c : messages) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}

// For example, Descriptor(12, 1, 1, 1, 1) gives "ID=12 Tech=1 Carr=1 Rgn=1 GPS=1\r\n".
std::string Descriptor(uint32_t id, uint32_t tech, uint32_t carrier, uint32_t region,
                       uint32_t gps) {
  std::ostringstream line;
  line << "ID=" << id << " Tech=" << tech << " Carr=" << carrier << " Rgn=" << region
       << " GPS=" << gps << "\r\n";
  return line.str();
}

std::string LoadedFirmware(const std::string& descriptor) {
  return "Firmware currently loaded in WWAN module\r\n    " + descriptor;
}

std::string SubfoldersAt(const std::string& store) {
  return "\r\nFirmware subfolders at " + store + "\r\n";
}

// A name shorter than two characters gets a leading space so that names fill a two-character
// column; longer names are neither padded nor cut. For example, Entry("9", d) gives " 9  " + d and
// Entry("10", d) gives "10  " + d.
std::string Entry(const std::string& name, const std::string& holds) {
  return (name.size() < 2 ? " " : "") + name + "  " + holds;
}

std::string Initiated(const std::string& path) {
  return "\r\nFirmware upgrade initiated from path:\r\n" + path +
         "\r\nFirmware will be loaded at next device reset.\r\n"
         "\r\nPlease ensure not to remove this firmware files\r\n"
         "since the device will not operate afterwards.\r\n";
}

std::string Refused(uint32_t status, const std::string& path) {
  return "\r\nError " + std::to_string(status) + " in upgrading firmware from path:\r\n" + path +
         "\r\n\r\nPlease ensure that this folder contains the \r\n"
         "proper firmware files (amss.mbn and apps.mbn).\r\n";
}

// With subfoldersListed the text also mentions the subfolders listed above; without it only the
// full-path form is offered.
std::string Usage(bool subfoldersListed) {
  return std::string("\r\nTo load a firmware, please call Kivmod\r\nfollowed by the ") +
         (subfoldersListed
              ? "name of one of the\r\nsubfolders listed above (left column)\r\nor by the "
              : "") +
         "full path name of a perament\r\nfolder which contains the firmware files\r\n"
         "(amss.mbn and apps.mbn).\r\n";
}

// The expected text for the default store when it holds no subfolders.
std::string DefaultStoreAndUsage(void) {
  return SubfoldersAt("C:\\QCWWAN\\Store") + kNoSubfolders + Usage(false);
}

// Head and tail must match exactly, but the entry lines between them are compared as a sorted
// multiset, so the order in which Kivmod lists them does not matter. entries is taken by value
// because each entry is rewritten through AsWritten in place.
void ExpectListing(const std::string& output, const std::string& head,
                   std::vector<std::string> entries, const std::string& tail) {
  std::string writtenHead = AsWritten(head), writtenTail = AsWritten(tail);
  // The ASSERT returns early when the output is too short, before the substr calls below could go
  // out of range.
  ASSERT_GE(output.size(), writtenHead.size() + writtenTail.size()) << output;
  EXPECT_EQ(writtenHead, output.substr(0, writtenHead.size()));
  EXPECT_EQ(writtenTail, output.substr(output.size() - writtenTail.size()));
  std::string middle =
      output.substr(writtenHead.size(), output.size() - writtenHead.size() - writtenTail.size());
  std::vector<std::string> lines;
  // Splits after each "\r\r\n", which is how an entry ending in "\r\n" looks once written. Text
  // left over without that ending becomes a last line of its own, so it still fails the
  // comparison.
  for (size_t start = 0; start < middle.size();) {
    size_t end = middle.find("\r\r\n", start);
    end = end == std::string::npos ? middle.size() : end + 3;
    lines.push_back(middle.substr(start, end - start));
    start = end;
  }
  for (std::string& entry : entries) entry = AsWritten(entry);
  std::sort(lines.begin(), lines.end());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, lines);
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program and collects its standard output, of which a reader that
// goes away after `readLimit` bytes takes only that much and closes the pipe.
static RunResult Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& folder, size_t readLimit = SIZE_MAX) {
  // posix_spawn takes NULL-terminated arrays of char*. These point into argv and env, which
  // outlive the call.
  std::vector<char*> argvPointers, envPointers;
  for (const std::string& a : argv) argvPointers.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envPointers.push_back(const_cast<char*>(e.c_str()));
  argvPointers.push_back(nullptr);
  envPointers.push_back(nullptr);

  int output[2];
  // Exit code -1 marks a failure of the harness itself; Run reports such results as a failure.
  if (pipe(output) != 0) return {"pipe failed", -1, ""};
  std::string errorLog = folder + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so the child never waits on input. Standard output
  // becomes the pipe's write end, and both original pipe descriptors are closed in the child.
  // Standard error goes to stderr.txt in the folder, truncated on each run.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, output[1]);
  posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The child starts in folder. This is a glibc extension to posix_spawn.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child;
  int failed = posix_spawn(&child, argvPointers[0], &actions, nullptr, argvPointers.data(),
                           envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write end, or read would never see end-of-file while that copy
  // stayed open.
  close(output[1]);
  RunResult result{"", -1, ""};
  char buffer[65536];
  ssize_t got;
  // Each read asks for at most what is left under readLimit. For example, with a limit of 10 the
  // first read asks for min(65536, 10) = 10 bytes. Once the limit is reached the pipe is closed,
  // and any later write by the child goes to a pipe with no reader.
  while (result.output.size() < readLimit &&
         (got = read(output[0], buffer,
                     std::min(sizeof buffer, readLimit - result.output.size()))) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  // Checked only after draining: with no child holding the write end, read returns 0 at once.
  if (failed) return {std::string("cannot start ") + argv[0], -1, ""};
  int status = 0;
  waitpid(child, &status, 0);
  // A normal exit gives 0 to 255; a death by signal gives 1000 plus the signal number, so SIGPIPE
  // (13) gives 1013 and SIGSEGV (11) gives 1011.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  // Read after waitpid, once the child can no longer write to the file.
  result.errors = ReadNative(errorLog);
  return result;
}

// One Wine prefix for the whole test run; drive D: is pointed at each case's
// own folder in turn. Each run makes its own, named after its process, since
// a wineserver may still be winding down in the last run's prefix and the
// flavours run side by side; a run clears away only prefixes of runs that ended.
static std::string winePrefix;

// Prefixes are named "wineprefix-<pid>". One is removed only when kill(pid, 0) fails with ESRCH,
// meaning no such process. A live process of another user (EPERM) keeps its prefix, and a name
// without a number parses to 0 and is skipped. Filesystem errors are ignored.
static void RemovePrefixesOfEndedRuns(void) {
  static const std::string prefixName = "wineprefix-";
  std::error_code ignored;
  for (const fs::directory_entry& old : fs::directory_iterator(KIVMOD_E2E_WORK_DIR, ignored)) {
    std::string name = old.path().filename().string();
    if (name.rfind(prefixName, 0) != 0) continue;
    pid_t owner = static_cast<pid_t>(atol(name.c_str() + prefixName.size()));
    if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) fs::remove_all(old.path(), ignored);
  }
}

// Made once per test process and then reused. Booting it uses the 64-bit Wine with a minimal
// environment: HOME inside the prefix and no display. The EXPECT lets a failed boot still return
// the path, so the cases go on and fail on their own output.
static std::string WinePrefix(void) {
  if (!winePrefix.empty()) return winePrefix;
  RemovePrefixesOfEndedRuns();
  winePrefix = std::string(KIVMOD_E2E_WORK_DIR) + "/wineprefix-" + std::to_string(getpid());
  fs::create_directories(winePrefix);
  std::vector<std::string> env = {"WINEPREFIX=" + winePrefix, "WINEDEBUG=-all",
                                  "HOME=" + winePrefix, "PATH=/usr/bin:/bin", "DISPLAY="};
  RunResult boot = Spawn({KIVMOD_WINE64, "wineboot", "-i"}, env, winePrefix);
  EXPECT_EQ(0, boot.exitCode) << "wineboot -i failed";
  // wineboot returns while the prefix is still being set up; the cases start
  // once its wineserver has finished and gone.
  if (!std::string(KIVMOD_WINESERVER).empty()) Spawn({KIVMOD_WINESERVER, "-w"}, env, winePrefix);
  return winePrefix;
}

// Runs as the unprivileged user nobody, for a case that needs a user whom
// permissions keep out, when the tests run as root.
static const char* const kAsNobody[] = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};

// Prefixes argv with setpriv and the options that switch to nobody. It does not check whether the
// tests run as root; its callers do.
static std::vector<std::string> AsNobody(const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {KIVMOD_SETPRIV};
  wrapped.insert(wrapped.end(), std::begin(kAsNobody), std::end(kAsNobody));
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Wine runs only as the owner of its prefix, so nobody gets one of its own,
// beside root's and cleared away with it.
static std::string nobodysWinePrefix;

// Lives beside the shared prefix with a "-nobody" suffix and is handed to nobody's user and group
// before wineboot runs as nobody. Like the shared one, it is made once per process.
static std::string NobodysWinePrefix(void) {
  if (!nobodysWinePrefix.empty()) return nobodysWinePrefix;
  nobodysWinePrefix = WinePrefix() + "-nobody";
  fs::create_directories(nobodysWinePrefix);
  const passwd* nobody = getpwnam("nobody");
  EXPECT_TRUE(nobody && chown(nobodysWinePrefix.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
  std::vector<std::string> env = {"WINEPREFIX=" + nobodysWinePrefix, "WINEDEBUG=-all",
                                  "HOME=" + nobodysWinePrefix, "PATH=/usr/bin:/bin", "DISPLAY="};
  RunResult boot = Spawn(AsNobody({KIVMOD_WINE64, "wineboot", "-i"}), env, nobodysWinePrefix);
  EXPECT_EQ(0, boot.exitCode) << "wineboot -i as nobody failed: " << boot.errors;
  if (!std::string(KIVMOD_WINESERVER).empty()) {
    Spawn(AsNobody({KIVMOD_WINESERVER, "-w"}), env, nobodysWinePrefix);
  }
  return nobodysWinePrefix;
}

namespace {
// After all tests, stops each prefix's wineserver with -k, then removes the prefixes, nobody's
// first. A prefix never made is skipped.
class WinePrefixCleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    if (!nobodysWinePrefix.empty() && !std::string(KIVMOD_WINESERVER).empty()) {
      Spawn(AsNobody({KIVMOD_WINESERVER, "-k"}), {"WINEPREFIX=" + nobodysWinePrefix},
            nobodysWinePrefix);
      fs::remove_all(nobodysWinePrefix, ignored);
    }
    if (winePrefix.empty()) return;
    if (!std::string(KIVMOD_WINESERVER).empty()) {
      Spawn({KIVMOD_WINESERVER, "-k"}, {"WINEPREFIX=" + winePrefix}, winePrefix);
    }
    fs::remove_all(winePrefix, ignored);
  }
};
// Registered during static initialization, before any test runs; gtest takes ownership of the
// environment object.
const ::testing::Environment* const winePrefixCleanUp =
    ::testing::AddGlobalTestEnvironment(new WinePrefixCleanUp);
}  // namespace

static std::string Executable(const Flavour& flavour) {
  return flavour.buildDir + (flavour.underWine ? "/bin/Kivmod.exe" : "/bin/Kivmod");
}

static void CopyInto(const std::string& file, const std::string& folder, const std::string& name) {
  fs::create_directories(folder);
  fs::copy_file(file, folder + "/" + name, fs::copy_options::overwrite_existing);
}

// The folder is named after the suite and test. Parameterised names contain '/', which would
// otherwise make nested folders, so each becomes '_'.
void KivmodCase::SetUp() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  caseDir_ = std::string(KIVMOD_E2E_WORK_DIR) + "/" + name;
  // Clears whatever an earlier run of the same case left behind.
  fs::remove_all(caseDir_);
  fs::create_directories(caseDir_ + "/root/drive_c");
  fs::create_directories(caseDir_ + "/root/drive_d");
  CopyInto(Executable(GetParam()), caseDir_ + "/bin",
           GetParam().underWine ? "Kivmod.exe" : "Kivmod");
  // Adds owner read, write and execute permission so that the copy can be run.
  fs::permissions(caseDir_ + "/bin/" + (GetParam().underWine ? "Kivmod.exe" : "Kivmod"),
                  fs::perms::owner_all, fs::perm_options::add);
  // The test's own simulator calls (state, images, relative folders) see what the case sees.
  fs::current_path(caseDir_);
  // These are set in the test process itself. Run drops both from the environment it passes on and
  // sets what each flavour needs.
  setenv("KIVMOD_DRIVE_ROOT", (caseDir_ + "/root").c_str(), 1);
  setenv("QCWWAN_SIM_STATE", (caseDir_ + "/qcwwan-sim.state").c_str(), 1);
  // Under Wine the shared prefix's drive D: is re-pointed at this case's drive_d. The old link is
  // removed first because create_directory_symlink fails when the name already exists.
  if (GetParam().underWine) {
    ASSERT_FALSE(GetParam().wine.empty() || std::string(KIVMOD_WINE64).empty())
        << "Wine is not installed (scripts/test installs wine64 and wine32:i386)";
    std::string prefix = WinePrefix();
    std::string driveD = prefix + "/dosdevices/d:";
    fs::remove(driveD);
    fs::create_directory_symlink(caseDir_ + "/root/drive_d", driveD);
  }
}

// Installation folders live in the shared prefix's drive_c rather than in the case's folder, so
// they are removed here, or a library placed by one case would be found by the next.
void KivmodCase::TearDown() {
  if (!GetParam().underWine) return;
  fs::remove_all(WinePrefix() + "/drive_c/Program Files/HPQ");
  fs::remove_all(WinePrefix() + "/drive_c/Program Files (x86)/HPQ");
}

// For example, the Wine32Cdecl flavour with a library lacking SendSMS reads
// buildDir/simulator-cdecl-without-sendsms/QCWWAN.dll.
static std::string SimulatorLibrary(const Flavour& flavour, LibraryVariant variant) {
  const char* suffix = variant == LibraryVariant::Complete ? "" : "-without-sendsms";
  return flavour.buildDir + "/" + flavour.simulatorFolder + suffix + "/QCWWAN.dll";
}

void KivmodCase::LibraryBesideKivmod(LibraryVariant variant) {
  CopyInto(SimulatorLibrary(GetParam(), variant), caseDir_ + "/bin", "QCWWAN.dll");
}

// An installation path's file on this machine: under the case's drive
// root on Linux, in the Wine prefix's drive_c under Wine.
std::string KivmodCase::InstallationFile(Location location) const {
  // Location indexes kInstallationPaths. On Linux the Windows path goes through MapDrivePath.
  // Under Wine, "C:\" is dropped and the rest placed under drive_c with slashes, so "C:\Program
  // Files\X\QCWWAN.dll" becomes prefix/drive_c/Program Files/X/QCWWAN.dll.
  const std::string windowsPath = kInstallationPaths[static_cast<int>(location)];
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

void KivmodCase::LibraryWithCompanionAt(Location location, bool companionBeside) {
  fs::path folder = fs::path(InstallationFile(location)).parent_path();
  std::string built = GetParam().buildDir + "/simulator-with-companion/";
  CopyInto(built + "QCWWAN.dll", folder, "QCWWAN.dll");
  // Without companionBeside only the library is placed, leaving its companion DLL absent from the
  // folder.
  if (companionBeside) CopyInto(built + "qccompanion.dll", folder, "qccompanion.dll");
}

void KivmodCase::LibraryIn(const std::string& folder) {
  CopyInto(SimulatorLibrary(GetParam(), LibraryVariant::Complete), folder, "QCWWAN.dll");
}

void KivmodCase::FileBesideKivmodAsLibrary(const std::string& file) {
  CopyInto(file, caseDir_ + "/bin", "QCWWAN.dll");
}

// Wine names a Unix path Z:\ and the path with backslashes.
static std::string AsWineSees(const std::string& unixPath) {
  // For example, "/w/case/bin/QCWWAN.dll" becomes "Z:\w\case\bin\QCWWAN.dll".
  std::string windowsPath = "Z:" + unixPath;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  return windowsPath;
}

std::string KivmodCase::ShownBesideKivmod(const std::string& name) const {
  std::string path = caseDir_ + "/bin/" + name;
  return GetParam().underWine ? AsWineSees(path) : path;
}

// Under Wine Kivmod reports the Windows path as given; on Linux it reports the mapped native file.
std::string KivmodCase::ShownAtInstallationPath(Location location) const {
  if (GetParam().underWine) return kInstallationPaths[static_cast<int>(location)];
  return InstallationFile(location);
}

// For the plain name, the folder is the one shown beside Kivmod with its trailing separator
// removed, whether that separator is '/' natively or '\' under Wine.
std::string KivmodCase::NotFound(Location location) const {
  if (location == Location::PlainName) {
    std::string folder = ShownBesideKivmod("");
    folder.pop_back();
    return GetParam().underWine
               ? "Kivmod: QCWWAN.dll: not found beside Kivmod.exe (" + folder +
                     "), in the system folders or on PATH"
               : "Kivmod: QCWWAN.dll: not found beside Kivmod (" + folder +
                     ") nor through the system loader's search (LD_LIBRARY_PATH and the "
                     "system's library folders)";
  }
  const std::string windowsPath = kInstallationPaths[static_cast<int>(location)];
  if (GetParam().underWine) return "Kivmod: " + windowsPath + ": not found";
  return "Kivmod: " + windowsPath + ": not found (looked for as " +
         ShownAtInstallationPath(location) + ")";
}

// Replaces any earlier expectation rather than adding to it. Lines end in CR LF under Wine and LF
// natively, and an empty list expects an empty standard error.
void KivmodCase::ExpectErrors(const std::vector<std::string>& lines) {
  expectedErrors_.clear();
  for (const std::string& line : lines) {
    expectedErrors_ += line + (GetParam().underWine ? "\r\n" : "\n");
  }
}

// One entry per line of the record that the simulated library wrote during the last run; when no
// record exists the list is empty.
std::vector<std::string> KivmodCase::RecordedCalls(void) {
  std::vector<std::string> calls;
  std::ifstream record(caseDir_ + "/qcwwan-sim.record");
  for (std::string line; std::getline(record, line);) calls.push_back(line);
  return calls;
}

// Starts from the defaults on every call, so settings from an earlier call do not carry over. The
// first setting that CheckSimSetting rejects stops the case before anything is saved.
void KivmodCase::Module(const std::map<std::string, std::string>& settings) {
  SimState state = DefaultSimState();
  for (const auto& setting : settings) {
    ASSERT_EQ(nullptr, CheckSimSetting(setting.first, setting.second)) << setting.first;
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
  // Writes a text file that holds no firmware.
  std::ofstream(NativePath(windowsPath)) << "not firmware\n";
}

// Wine may fail on its own before Kivmod.exe runs at all (a wineserver that
// cannot be reached, a prefix still starting): then it printed nothing, and
// its own complaint is all there is on standard error. A crash of ours says
// "Unhandled" and is never taken for this.
static bool WineFailedOnItsOwn(const RunResult& run) {
  // All three must hold: nothing on standard output, one of Wine's own complaints on standard
  // error, and no "Unhandled", which a crash inside Kivmod would show.
  const std::string& errors = run.errors;
  bool wineComplained = errors.find("wine client error") != std::string::npos ||
                        errors.find("wine: could not") != std::string::npos ||
                        errors.find("wine: failed") != std::string::npos;
  return run.output.empty() && wineComplained && errors.find("Unhandled") == std::string::npos;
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
  // getline strips each LF and the loop adds one back to every kept line, so the last one is
  // removed again when the original text did not end in LF.
  if (!errors.empty() && errors.back() != '\n' && !kept.empty()) kept.pop_back();
  return kept;
}

// Single-quotes text for the shell, closing the quote around each single quote: it's becomes
// 'it'\''s'.
static std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Builds the command, with Wine first under Wine, and an environment inherited from this process
// minus the names in replaced. It then adds what the flavour and launch need, wraps the command
// for the launch in launch_, spawns it in the case's folder and checks standard error against
// expectedErrors_.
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
  for (char** e = environ; *e; ++e) {
    bool keep = true;
    // Matching includes the '=', so only those exact variable names are dropped.
    for (const char* name : replaced) keep = keep && strncmp(*e, name, strlen(name)) != 0;
    if (keep) env.push_back(*e);
  }
  // The simulator finds its state as qcwwan-sim.state in the working folder.
  bool nobody = launch_ == Launch::AsNobody && geteuid() == 0;
  if (flavour.underWine && nobody) {
    std::string prefix = NobodysWinePrefix();
    // nobody's runs use nobody's own prefix, with HOME pointing there as it did when the prefix
    // was booted. Drive D: of that prefix is linked to this case's drive as well.
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const std::string& e) { return e.rfind("HOME=", 0) == 0; }),
              env.end());
    env.push_back("WINEPREFIX=" + prefix);
    env.push_back("HOME=" + prefix);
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
  for (const auto& extra : extraEnvironment) env.push_back(extra.first + "=" + extra.second);
  // script gives the command a pseudo-terminal. Its -e returns the child's exit status and the
  // transcript goes to /dev/null. exec makes Kivmod replace the shell, and the quoting passes each
  // argument through unchanged.
  if (launch_ == Launch::OnTerminal) {
    std::string command = "exec";
    for (const std::string& a : argv) command += " " + ShellQuoted(a);
    argv = {KIVMOD_SCRIPT, "-q", "-e", "-c", command, "/dev/null"};
  } else if (nobody) {
    argv = AsNobody(argv);
  } else if (launch_ == Launch::ThroughCmd) {
    // A batch file: Wine would quote a command given to cmd /c once more.
    std::ofstream(caseDir_ + "/kivmod.bat", std::ios::binary)
        << "@bin\\Kivmod.exe " << cmdLine_ << "\r\n@exit /b %ERRORLEVEL%\r\n";
    argv = {KIVMOD_WINE64, "cmd", "/c", "kivmod.bat"};
  }
  RunResult result = Spawn(argv, env, caseDir_, readLimit);
  // The same command and environment are run once more, after removing that run's record.
  if (flavour.underWine && WineFailedOnItsOwn(result)) {
    // Said out loud, and tried once more: a second failure fails the case.
    std::cerr << "Wine failed on its own, trying once more: " << result.errors << "\n";
    fs::remove(caseDir_ + "/qcwwan-sim.record");
    result = Spawn(argv, env, caseDir_, readLimit);
    if (WineFailedOnItsOwn(result)) ADD_FAILURE() << "Wine failed on its own: " << result.errors;
  }
  // Only a failure to start the child gives a negative code; the output then holds the reason.
  if (result.exitCode < 0) ADD_FAILURE() << result.output;
  // Wine's debug notes are removed before the comparison, so that they alone do not fail a case.
  if (flavour.underWine) result.errors = WithoutWinesNotes(result.errors);
  // Anything but what the case expects is a crash, a sanitizer's report or
  // a diagnostic nobody asked for.
  EXPECT_EQ(expectedErrors_, result.errors) << "standard error of " << argv[0];
  return result;
}

// A terminal turns each LF into CR LF. This drops the CR of every CR LF pair, so "a\r\n" becomes
// "a\n" and "a\r\r\n" becomes "a\r\n".
RunResult KivmodCase::RunOnTerminal(const std::vector<std::string>& arguments) {
  if (std::string(KIVMOD_SCRIPT).empty()) {
    ADD_FAILURE() << "script (util-linux) is not installed";
    return {"", -1, ""};
  }
  launch_ = Launch::OnTerminal;
  RunResult run = Run(arguments);
  launch_ = Launch::Directly;
  std::string written;
  for (size_t i = 0; i < run.output.size(); ++i) {
    if (run.output.compare(i, 2, "\r\n") == 0) continue;
    written += run.output[i];
  }
  run.output = written;
  return run;
}

// The switch to nobody applies only when the tests run as root; otherwise whyNot is cleared and
// the run is an ordinary one as the current user. whyNot must not be null. As root, a /bin/true
// probe first proves that setpriv can become nobody.
RunResult KivmodCase::RunAsNobody(const std::vector<std::string>& arguments, std::string* whyNot) {
  if (geteuid() == 0) {
    if (std::string(KIVMOD_SETPRIV).empty()) {
      *whyNot = "the tests run as root and setpriv (util-linux) is not installed";
      return {"", -1, ""};
    }
    RunResult probe = Spawn(AsNobody({"/bin/true"}), {}, caseDir_);
    if (probe.exitCode != 0) {
      *whyNot = "the tests run as root and cannot become nobody: " + probe.errors;
      return {"", -1, ""};
    }
    // nobody writes the simulator's record and lock files beside its state.
    fs::permissions(caseDir_, fs::perms::all);
    for (const fs::directory_entry& file : fs::directory_iterator(caseDir_)) {
      if (file.is_regular_file()) {
        fs::permissions(file.path(), fs::perms::others_read | fs::perms::others_write,
                        fs::perm_options::add);
      }
    }
  }
  whyNot->clear();
  launch_ = Launch::AsNobody;
  RunResult run = Run(arguments);
  launch_ = Launch::Directly;
  return run;
}

RunResult KivmodCase::RunThroughCmd(const std::string& commandLine) {
  launch_ = Launch::ThroughCmd;
  cmdLine_ = commandLine;
  RunResult run = Run();
  launch_ = Launch::Directly;
  return run;
}

// Runs Kivmod through cmd and echoes ERRORLEVEL after it. It returns the text after the last
// "ERRORLEVEL=" up to the line's end; without one it returns the whole output in parentheses, so a
// mismatch shows what was printed. Standard error is not checked here.
std::string KivmodCase::ErrorLevelUnderCmd(const std::string& arguments) {
  std::vector<std::string> env = {"WINEPREFIX=" + WinePrefix(), "WINEDEBUG=-all",
                                  "PATH=/usr/bin:/bin"};
  std::string command = "bin\\Kivmod.exe " + arguments + " & echo ERRORLEVEL=%ERRORLEVEL%";
  RunResult run = Spawn({KIVMOD_WINE64, "cmd", "/c", command}, env, caseDir_);
  size_t found = run.output.rfind("ERRORLEVEL=");
  if (found == std::string::npos) return "(none in: " + run.output + ")";
  std::string level = run.output.substr(found + strlen("ERRORLEVEL="));
  return level.substr(0, level.find_first_of("\r\n"));
}

// Runs a Linux program in the case's folder with this process's whole environment unchanged,
// without checking its standard error.
RunResult KivmodCase::RunLinuxTool(const std::vector<std::string>& argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  return Spawn(argv, env, caseDir_);
}

// Under Wine only the low eight bits of the status remain: 999 & 0xFF = 231, and 256 gives 0.
// Natively any status above 255 is expected as 255, so 999 gives 255.
int KivmodCase::ExitCodeFor(uint32_t status) const {
  if (GetParam().underWine) return static_cast<int>(status & 0xFF);
  return status > 255 ? 255 : static_cast<int>(status);
}
