// The simulated QCWWAN.dll, loaded in-process: what it answers when its
// state is missing or broken, and how it changes the state.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <string>

#include "modem_library.h"
#include "sim_folder.h"
#include "sim_state_text.h"

namespace {

class SimulatedLibrary : public SimFolder {
 protected:
  void SetUp() override {
    SimFolder::SetUp();
    library_ = dlopen(KIVMOD_SIMULATOR, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library_) << dlerror();
#define RESOLVE_ENTRY(name, parameters) \
  entry_.name = reinterpret_cast<name##Entry>(dlsym(library_, #name));
    MODEM_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
  }
  void TearDown() override {
    if (library_) dlclose(library_);
    SimFolder::TearDown();
  }

  uint32_t ConnectedId(void) {
    char id[64];
    return entry_.QCWWANGetConnectedDeviceID(sizeof id, id);
  }
  uint32_t FirmwareInfo(void) {
    uint32_t values[5];
    return entry_.GetFirmwareInfo(&values[0], &values[1], &values[2], &values[3], &values[4]);
  }
  uint32_t ImageStore(void) {
    char store[400];
    return entry_.GetImageStoreA(sizeof store, store);
  }
  uint32_t ImageInfo(const char* folder) {
    std::string path = folder;
    uint32_t values[5];
    return entry_.GetImageInfoA(&path[0], &values[0], &values[1], &values[2], &values[3],
                                &values[4]);
  }
  uint32_t Upgrade(const std::string& folder) {
    std::string path = folder;
    return entry_.UpgradeFirmwareA(0, &path[0]);
  }

  void* library_ = nullptr;
  ModemEntryPoints entry_{};
};

TEST_F(SimulatedLibrary, EveryCallNeedingTheStateAnswers5WhenItIsMissingOrBroken) {
  std::string defaults = FormatSimState(DefaultSimState()), unparsable = defaults;
  unparsable.replace(unparsable.find("upgrade_status=0"), 16, "upgrade_status=abc");
  const struct {
    const char* name;
    std::string bytes;  // none: no state file
  } cases[] = {
      {"missing", ""},
      {"cut short", defaults.substr(0, defaults.size() - 1)},
      // Read leniently, this would be no refusal at all, and the upgrade a success.
      {"refusal that is no number", unparsable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(StatePath());
    if (!c.bytes.empty()) WriteState(c.bytes);
    EXPECT_EQ(SIM_STATUS_STATE_FILE, entry_.QCWWANConnect());
    EXPECT_EQ(SIM_STATUS_STATE_FILE, ConnectedId());
    EXPECT_EQ(SIM_STATUS_STATE_FILE, ImageStore());
    EXPECT_EQ(SIM_STATUS_STATE_FILE, ImageInfo("D:\\Store\\Packages\\1"));
    EXPECT_EQ(SIM_STATUS_STATE_FILE, Upgrade("D:\\Store\\Packages\\1"));
    EXPECT_EQ(c.bytes, StateBytes());
  }
}

TEST_F(SimulatedLibrary, StateBrokenWhileConnectedIsNoticedAtTheNextReading) {
  ASSERT_TRUE(SaveSimState(DefaultSimState()));
  ASSERT_EQ(0u, entry_.QCWWANConnect());
  EXPECT_EQ(0u, FirmwareInfo());
  WriteState("attached=1\n");
  EXPECT_EQ(SIM_STATUS_STATE_FILE, ConnectedId());
  EXPECT_EQ(SIM_STATUS_STATE_FILE, FirmwareInfo());
}

TEST_F(SimulatedLibrary, ExplainsAStateProblemOnceInTheProcess) {
  unsetenv("QCWWAN_SIM_EXPLAINED_IN");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SIM_STATUS_STATE_FILE, entry_.QCWWANConnect());
  EXPECT_EQ(SIM_STATUS_STATE_FILE, ImageStore());
  // Loaded afresh, as by Kivmod's second binding, it still does not repeat itself.
  dlclose(library_);
  library_ = dlopen(KIVMOD_SIMULATOR, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library_);
  auto connect = reinterpret_cast<QCWWANConnectEntry>(dlsym(library_, "QCWWANConnect"));
  WriteState("");
  EXPECT_EQ(SIM_STATUS_STATE_FILE, connect());
  EXPECT_EQ("qcwwan-sim: no state at " + StatePath() + " (run 'qcwwan-sim init')\n",
            ::testing::internal::GetCapturedStderr());
}

TEST_F(SimulatedLibrary, UpgradeChangesOnlyThePendingImage) {
  SimState state = DefaultSimState();
  state["image_source"] = "names";
  state["device_id"] = "kept";
  ASSERT_TRUE(SaveSimState(state));
  EXPECT_EQ(0u, Upgrade("D:\\fw\\img"));
  state["pending"] = "D:\\fw\\img";
  state["pending_firmware"] = "9 1 0 0 1";  // an image made up from its name's length
  EXPECT_EQ(FormatSimState(state), StateBytes());
  EXPECT_EQ(SIM_STATUS_ALREADY_PENDING, Upgrade("D:\\fw\\img"));
}

TEST_F(SimulatedLibrary, UpgradeRefusesAFolderTheStateCannotHold) {
  SimState state = DefaultSimState();
  state["image_source"] = "names";
  ASSERT_TRUE(SaveSimState(state));
  EXPECT_EQ(SIM_STATUS_BAD_ARGUMENT, Upgrade("D:\\fw\nupgrade_status=0"));
  EXPECT_EQ(FormatSimState(state), StateBytes());
}

TEST_F(SimulatedLibrary, AStateThatIsNoRegularFileIsRefusedAtOnce) {
  unsetenv("QCWWAN_SIM_EXPLAINED_IN");
  const struct {
    const char* name;
    bool fifo;
    std::string explanation;
  } cases[] = {
      {"FIFO", true, "a FIFO"},
      {"folder", false, "a folder"},
  };
  alarm(20);  // a reader blocked on the FIFO ends the test, never hangs it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(StatePath());
    if (c.fifo) {
      ASSERT_EQ(0, mkfifo(StatePath().c_str(), 0644));
    } else {
      std::filesystem::create_directory(StatePath());
    }
    unsetenv("QCWWAN_SIM_EXPLAINED_IN");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SIM_STATUS_STATE_FILE, entry_.QCWWANConnect());
    EXPECT_EQ(SIM_STATUS_STATE_FILE, Upgrade("D:\\Store\\Packages\\1"));
    EXPECT_EQ("qcwwan-sim: " + StatePath() + ": " + c.explanation +
                  ", not a regular file: the state must be a file of its own\n",
              ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.fifo, std::filesystem::is_fifo(StatePath()));
  }
  alarm(0);
}

// The setting stands for a careless library: all of the size it was told
// filled, no terminator in it, and nothing written beyond.
TEST_F(SimulatedLibrary, UnterminatedStoreFillsTheDeclaredSizeWhole) {
  const struct {
    const char* store;
    uint32_t size;
    std::string filled;
  } cases[] = {
      {"D:\\Store", 16, "D:\\Store" + std::string(8, '?')},
      {"D:\\Store", 8, "D:\\Store"},
      {"D:\\Store\\Deeper", 8, "D:\\Store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store + std::string(" in ") + std::to_string(c.size));
    SimState state = DefaultSimState();
    state["store"] = c.store;
    state["store_unterminated"] = "1";
    ASSERT_TRUE(SaveSimState(state));
    char buffer[32];
    memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(0u, entry_.GetImageStoreA(c.size, buffer));
    EXPECT_EQ(c.filled, std::string(buffer, c.size));
    EXPECT_EQ(std::string(sizeof buffer - c.size, '\0'),
              std::string(buffer + c.size, sizeof buffer - c.size));
  }
}

}  // namespace
