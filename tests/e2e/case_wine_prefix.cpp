// The Wine prefixes Kivmod.exe runs in, booted once for the test run and
// cleared away at its end.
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

static std::vector<std::string> WineEnvironment(const std::string& prefix) {
  std::vector<std::string> env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "HOME=" + prefix,
                                  "PATH=/usr/bin:/bin", "DISPLAY="};
  // Inside the 32-bit emulation, the boot script must know it is there.
  for (const std::string& e : CurrentEnvironment()) {
    if (e.rfind("KIVMOD_32BIT_EMULATOR=", 0) == 0) env.push_back(e);
  }
  return env;
}

// Runs `argv` with its standard streams away from the test's own: a program
// that stays behind (a persistent wineserver) must not hold the pipe the
// test reads.
static void RunDetached(const std::string& folder, const std::vector<std::string>& argv,
                        const std::vector<std::string>& env) {
  std::vector<std::string> detached = {"/bin/sh", "-c", "exec \"$@\" </dev/null >/dev/null 2>&1",
                                       "detached"};
  detached.insert(detached.end(), argv.begin(), argv.end());
  RunInFolder(folder, detached, env);
}

// How long the test run's wineserver waits for its next program: between
// runs of Kivmod.exe it keeps Wine's own services going, which a fresh
// server would start again for every run (under emulation, half of what a
// run costs); after a test run that ended without clearing away it leaves.
static const char kServerPersistence[] = "-p30";

std::string WinePrefix(int bits) {
  if (!winePrefix.empty()) return winePrefix;
  RemovePrefixesOfEndedRuns();
  winePrefix = std::string(KIVMOD_E2E_WORK_DIR) + "/wineprefix-" + std::to_string(getpid());
  std::vector<std::string> env = WineEnvironment(winePrefix);
  // The one place that knows how a prefix is booted for programs of each width.
  RunResult boot = RunInFolder(KIVMOD_E2E_WORK_DIR,
                               {"/bin/bash", KIVMOD_SOURCE_DIR "/scripts/lib/wine_prefix.sh",
                                "boot", winePrefix, std::to_string(bits)},
                               env);
  EXPECT_EQ(0, boot.exitCode) << "booting the Wine prefix failed: " << boot.errors;
  if (!std::string(KIVMOD_WINESERVER).empty()) {
    RunDetached(winePrefix, {KIVMOD_WINESERVER, kServerPersistence}, env);
  }
  return winePrefix;
}

// Dropping every capability leaves root as bound by permissions as any
// user, with no other user needed: nothing has to be opened to one, wherever
// the build lies, and it works inside the 32-bit emulation's user namespace,
// which maps no user but the caller's.
static const char* const kWithoutCapabilities[] = {"--bounding-set=-all", "--inh-caps=-all"};

std::vector<std::string> WithoutPrivileges(const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {KIVMOD_SETPRIV};
  wrapped.insert(wrapped.end(), std::begin(kWithoutCapabilities), std::end(kWithoutCapabilities));
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Beside the test run's prefix, and cleared away with it.
static std::string unprivilegedWinePrefix;

std::string UnprivilegedWinePrefix(void) {
  if (!unprivilegedWinePrefix.empty()) return unprivilegedWinePrefix;
  std::string prefix = WinePrefix();
  unprivilegedWinePrefix = prefix + "-unprivileged";
  // A copy made of hard links: Wine replaces the files it changes, never
  // writes into them, and a copy costs neither the time of a boot nor the
  // space of a prefix.
  fs::remove_all(unprivilegedWinePrefix);
  RunResult copy =
      RunInFolder(KIVMOD_E2E_WORK_DIR, {"/bin/cp", "-al", prefix, unprivilegedWinePrefix}, {});
  EXPECT_EQ(0, copy.exitCode) << "copying the Wine prefix failed: " << copy.errors;
  return unprivilegedWinePrefix;
}

namespace {
// Through the script that booted it, which also waits for the wineserver to
// be gone before the prefix is removed.
void EndWinePrefix(const std::string& prefix) {
  if (prefix.empty()) return;
  RunInFolder(KIVMOD_E2E_WORK_DIR,
              {"/bin/bash", KIVMOD_SOURCE_DIR "/scripts/lib/wine_prefix.sh", "end", prefix},
              WineEnvironment(prefix));
}

class WinePrefixCleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    EndWinePrefix(unprivilegedWinePrefix);
    EndWinePrefix(winePrefix);
  }
};
const ::testing::Environment* const winePrefixCleanUp =
    ::testing::AddGlobalTestEnvironment(new WinePrefixCleanUp);
}  // namespace
