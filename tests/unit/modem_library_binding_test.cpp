#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_watch.h"
#include "modem_library.h"
#include "scripted_library.h"

namespace {

typedef std::vector<std::string> Calls;

const char* const kInstallationPath =
    "C:\\Program Files\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll";
const char* const kX86InstallationPath =
    "C:\\Program Files (x86)\\HPQ\\HP Connection Manager 1.1\\bin\\QCWWAN.dll";
const std::string kPlainName = "LoadLibraryExA QCWWAN.dll";
const std::string kInstallPath = std::string("LoadLibraryExA ") + kInstallationPath;
const std::string kX86InstallPath = std::string("LoadLibraryExA ") + kX86InstallationPath;
const char* const kExportOrder[] = {"QCWWANGetConnectedDeviceID",
                                    "QCWWANConnect",
                                    "QCWWANDisconnect",
                                    "GetServingNetwork",
                                    "GetServingNetworkCapabilities",
                                    "GetSignalStrength",
                                    "SetNetworkPreference",
                                    "GetSMSList",
                                    "GetSMS",
                                    "DeleteSMS",
                                    "SendSMS",
                                    "GetFirmwareIDA",
                                    "UpgradeFirmwareA",
                                    "GetImageInfoA",
                                    "GetFirmwareInfo",
                                    "GetImageStoreA"};

// The resolution calls, in export order, up to and including `last`.
Calls ResolvedUpTo(const std::string& last = "GetImageStoreA") {
  Calls calls;
  for (const char* name : kExportOrder) {
    calls.push_back(std::string("GetProcAddress ") + name);
    if (last == name) break;
  }
  return calls;
}

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ModemLibraryBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeLibrary();
    fakeLibrary.loadableNames = {"QCWWAN.dll"};
  }
  void TearDown() override {
    fakeLibrary.deviceId.clear();
    CloseWwanLibrary(&binding);  // leave nothing loaded for the next test
  }
  // A connected module: the identifier query answers a non-empty identifier.
  void ModuleConnected() { fakeLibrary.deviceId = "356938035643809"; }

  // Each test's own, as each run has its own.
  ModemBinding binding = {};
};

TEST_F(ModemLibraryBindingTest, LoadsByPlainNameResolvesAllAndConnects) {
  EXPECT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::ConnectModule));
  EXPECT_EQ(Join({{kPlainName}, ResolvedUpTo(), {"QCWWANConnect"}}), fakeCalls);
}

TEST_F(ModemLibraryBindingTest, FallsBackToInstallationPath) {
  fakeLibrary.loadableNames = {kInstallationPath};
  EXPECT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::LibraryOnly));
  EXPECT_EQ(Join({{kPlainName, kInstallPath}, ResolvedUpTo()}), fakeCalls);
}

// 64-bit Windows installs the 32-bit connection manager under Program Files (x86).
TEST_F(ModemLibraryBindingTest, TriesTheX86InstallationPathLast) {
  fakeLibrary.loadableNames = {kX86InstallationPath};
  EXPECT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::LibraryOnly));
  EXPECT_EQ(Join({{kPlainName, kInstallPath, kX86InstallPath}, ResolvedUpTo()}), fakeCalls);
}

TEST_F(ModemLibraryBindingTest, NoLibraryAnywhereIsUnavailableAndCallsNothing) {
  fakeLibrary.loadableNames.clear();
  EXPECT_EQ(STATUS_LIBRARY_UNAVAILABLE, OpenWwanLibrary(&binding, BindingMode::ConnectModule));
  EXPECT_EQ(Calls({kPlainName, kInstallPath, kX86InstallPath}), fakeCalls);
}

// The names after the missing one are only looked up, so that the
// explanation names them all; the library is not searched for elsewhere.
TEST_F(ModemLibraryBindingTest, MissingExportUnloadsWithoutDisconnectOrFurtherLocations) {
  fakeLibrary.loadableNames = {kInstallationPath, kX86InstallationPath};
  fakeLibrary.missingExport = "SendSMS";
  EXPECT_EQ(STATUS_LIBRARY_UNAVAILABLE, OpenWwanLibrary(&binding, BindingMode::ConnectModule));
  EXPECT_EQ(Join({{kPlainName, kInstallPath}, ResolvedUpTo(), {"FreeLibrary"}}), fakeCalls);
}

TEST_F(ModemLibraryBindingTest, FailedConnectDisconnectsOnceThenUnloads) {
  fakeLibrary.connectStatus = 7;
  EXPECT_EQ(7u, OpenWwanLibrary(&binding, BindingMode::ConnectModule));
  EXPECT_EQ(
      Join({{kPlainName}, ResolvedUpTo(), {"QCWWANConnect", "QCWWANDisconnect", "FreeLibrary"}}),
      fakeCalls);
}

TEST_F(ModemLibraryBindingTest, ConnectFailingWithUnavailableStatusSkipsDisconnect) {
  fakeLibrary.connectStatus = STATUS_LIBRARY_UNAVAILABLE;
  EXPECT_EQ(STATUS_LIBRARY_UNAVAILABLE, OpenWwanLibrary(&binding, BindingMode::ConnectModule));
  EXPECT_EQ(Join({{kPlainName}, ResolvedUpTo(), {"QCWWANConnect", "FreeLibrary"}}), fakeCalls);
}

TEST_F(ModemLibraryBindingTest, CloseDisconnectsAConnectedDeviceAndPassesItsStatusBack) {
  ASSERT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::LibraryOnly));
  ModuleConnected();
  fakeLibrary.disconnectStatus = 12;
  fakeCalls.clear();
  EXPECT_EQ(12u, CloseWwanLibrary(&binding));
  EXPECT_EQ(Calls({"QCWWANGetConnectedDeviceID", "QCWWANDisconnect", "FreeLibrary"}), fakeCalls);
}

TEST_F(ModemLibraryBindingTest, CloseDoesNotDisconnectWhenNoDeviceCountsAsConnected) {
  struct {
    unsigned status;
    const char* deviceId;
  } const notConnected[] = {{0, ""}, {3, "356938035643809"}};
  for (const auto& answer : notConnected) {
    SCOPED_TRACE(answer.status);
    ASSERT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::LibraryOnly));
    fakeLibrary.deviceIdStatus = answer.status;
    fakeLibrary.deviceId = answer.deviceId;
    fakeLibrary.disconnectStatus = 12;
    fakeCalls.clear();
    EXPECT_EQ(0u, CloseWwanLibrary(&binding));
    EXPECT_EQ(Calls({"QCWWANGetConnectedDeviceID", "FreeLibrary"}), fakeCalls);
  }
}

TEST_F(ModemLibraryBindingTest, CloseWithNothingLoadedCallsNothing) {
  EXPECT_EQ(0u, CloseWwanLibrary(&binding));
  EXPECT_TRUE(fakeCalls.empty());
}

// Windows 7 without KB2533623 refuses LOAD_LIBRARY_SEARCH_* as an invalid
// parameter: the same file is loaded again as before them.
TEST_F(ModemLibraryBindingTest, LoadFlagsTheSystemRefusesAreLeftOut) {
  fakeLibrary.refusedLoadFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
  EXPECT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::LibraryOnly));
  EXPECT_EQ(Join({{kPlainName + " refused", kPlainName}, ResolvedUpTo()}), fakeCalls);
}

// The fault handlers know which call is in progress: each load, call and
// unload while it runs, and nothing between them.
TEST_F(ModemLibraryBindingTest, EveryCallIsMarkedWhileItRuns) {
  ASSERT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::ConnectModule));
  ModuleConnected();
  EXPECT_EQ(0u, CloseWwanLibrary(&binding));
  EXPECT_EQ(Calls({"loading", "QCWWANConnect", "QCWWANGetConnectedDeviceID", "QCWWANDisconnect",
                   "unloading"}),
            callsInProgress);
  EXPECT_EQ(nullptr, libraryWatch.callInProgress.load());
}

TEST_F(ModemLibraryBindingTest, IdentifierFillingTheWholeBufferStillCountsAsConnected) {
  ASSERT_EQ(0u, OpenWwanLibrary(&binding, BindingMode::LibraryOnly));
  fakeLibrary.fillDeviceIdWithoutTerminator = true;
  fakeCalls.clear();
  EXPECT_EQ(0u, CloseWwanLibrary(&binding));
  EXPECT_EQ(Calls({"QCWWANGetConnectedDeviceID", "QCWWANDisconnect", "FreeLibrary"}), fakeCalls);
}

}  // namespace
