// The Wine prefixes Kivmod.exe runs in, booted once for the test run and
// cleared away at its end.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "case_parts.h"
#include "kivmod_case.h"

namespace fs = std::filesystem;

// One Wine prefix for the whole test run; drive D: is pointed at each case's
// own folder in turn. Each run makes its own, named after its process, since
// a wineserver may still be winding down in the last run's prefix and the
// flavours run side by side; a run clears away only prefixes of runs that ended.
static std::string winePrefix;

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

std::string WinePrefix(void) {
  if (!winePrefix.empty()) return winePrefix;
  RemovePrefixesOfEndedRuns();
  winePrefix = std::string(KIVMOD_E2E_WORK_DIR) + "/wineprefix-" + std::to_string(getpid());
  fs::create_directories(winePrefix);
  std::vector<std::string> env = {"WINEPREFIX=" + winePrefix, "WINEDEBUG=-all",
                                  "HOME=" + winePrefix, "PATH=/usr/bin:/bin", "DISPLAY="};
  RunResult boot = RunInFolder(winePrefix, {KIVMOD_WINE64, "wineboot", "-i"}, env);
  EXPECT_EQ(0, boot.exitCode) << "wineboot -i failed";
  // wineboot returns while the prefix is still being set up; the cases start
  // once its wineserver has finished and gone.
  if (!std::string(KIVMOD_WINESERVER).empty()) {
    RunInFolder(winePrefix, {KIVMOD_WINESERVER, "-w"}, env);
  }
  return winePrefix;
}

// Runs as the unprivileged user nobody, for a case that needs a user whom
// permissions keep out, when the tests run as root.
static const char* const kAsNobody[] = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};

std::vector<std::string> AsNobody(const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {KIVMOD_SETPRIV};
  wrapped.insert(wrapped.end(), std::begin(kAsNobody), std::end(kAsNobody));
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Beside root's prefix, and cleared away with it.
static std::string nobodysWinePrefix;

std::string NobodysWinePrefix(void) {
  if (!nobodysWinePrefix.empty()) return nobodysWinePrefix;
  nobodysWinePrefix = WinePrefix() + "-nobody";
  fs::create_directories(nobodysWinePrefix);
  const passwd* nobody = getpwnam("nobody");
  EXPECT_TRUE(nobody && chown(nobodysWinePrefix.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
  std::vector<std::string> env = {"WINEPREFIX=" + nobodysWinePrefix, "WINEDEBUG=-all",
                                  "HOME=" + nobodysWinePrefix, "PATH=/usr/bin:/bin", "DISPLAY="};
  RunResult boot = RunInFolder(nobodysWinePrefix, AsNobody({KIVMOD_WINE64, "wineboot", "-i"}), env);
  EXPECT_EQ(0, boot.exitCode) << "wineboot -i as nobody failed: " << boot.errors;
  if (!std::string(KIVMOD_WINESERVER).empty()) {
    RunInFolder(nobodysWinePrefix, AsNobody({KIVMOD_WINESERVER, "-w"}), env);
  }
  return nobodysWinePrefix;
}

namespace {
class WinePrefixCleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    if (!nobodysWinePrefix.empty() && !std::string(KIVMOD_WINESERVER).empty()) {
      RunInFolder(nobodysWinePrefix, AsNobody({KIVMOD_WINESERVER, "-k"}),
                  {"WINEPREFIX=" + nobodysWinePrefix});
      fs::remove_all(nobodysWinePrefix, ignored);
    }
    if (winePrefix.empty()) return;
    if (!std::string(KIVMOD_WINESERVER).empty()) {
      RunInFolder(winePrefix, {KIVMOD_WINESERVER, "-k"}, {"WINEPREFIX=" + winePrefix});
    }
    fs::remove_all(winePrefix, ignored);
  }
};
const ::testing::Environment* const winePrefixCleanUp =
    ::testing::AddGlobalTestEnvironment(new WinePrefixCleanUp);
}  // namespace
