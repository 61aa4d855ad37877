// Whatever the library does with what it is lent, and whatever the machine's
// search paths hold, Kivmod's output stays its own: paths handed to the
// library are private copies, values it did not write show as zeros, a
// library's companion DLLs load from its folder, and no search path element
// leads back to the current folder.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kivmod_case.h"

namespace {

const SimDescriptor kImageA = {{12, 1, 1, 1, 1}};
const SimDescriptor kImageB = {{18, 2, 3, 2, 0}};
const std::string kA = Descriptor(12, 1, 1, 1, 1);
const std::string kB = Descriptor(18, 2, 3, 2, 0);

class LibraryBoundary : public KivmodCase {
 protected:
  static std::string Heading() { return kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)); }
};

// A library may tokenize a path in place or write over its terminator: the
// listing goes on with its own prefix, and the request is reported, accepted
// or refused, with the path Kivmod asked for.
TEST_P(LibraryBoundary, PathsLentToTheLibraryAreNeverReadBack) {
  const struct {
    const char* lentPaths;
    std::string argument;
    const char* upgradeStatus;
    std::string requested;
  } cases[] = {
      {"split", "2", "0", "D:\\Store\\Packages\\2"},
      {"filled", "2", "0", "D:\\Store\\Packages\\2"},
      {"split", "D:\\Store\\Packages\\1\\", "0", "D:\\Store\\Packages\\1"},
      {"filled", "D:\\Store\\Packages\\1", "4", "D:\\Store\\Packages\\1"},
  };
  LibraryBesideKivmod();
  Image("D:\\Store\\Packages\\1", kImageA);
  Image("D:\\Store\\Packages\\2", kImageB);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lentPaths) + " " + c.argument);
    Module(
        {{"store", "D:\\Store"}, {"lent_paths", c.lentPaths}, {"upgrade_status", c.upgradeStatus}});
    bool refused = std::string(c.upgradeStatus) != "0";
    if (refused) {
      ExpectErrors({"Kivmod: the folder " + c.requested +
                    " holds amss.mbn and apps.mbn; status 4 is the library's own reason for "
                    "refusing it"});
    }
    RunResult run = Run({c.argument});
    ExpectListing(run.output, Heading() + SubfoldersAt("D:\\Store"),
                  {Entry("1", kA), Entry("2", kB)},
                  refused ? Refused(4, c.requested) : Initiated(c.requested));
    EXPECT_EQ(ExitCodeFor(refused ? 4 : 0), run.exitCode);
    std::vector<std::string> calls = RecordedCalls();
    for (const char* asked :
         {"GetImageInfoA D:\\Store\\Packages\\1", "GetImageInfoA D:\\Store\\Packages\\2"}) {
      EXPECT_EQ(1, std::count(calls.begin(), calls.end(), asked)) << asked;
    }
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "UpgradeFirmwareA " + c.requested));
  }
}

// An image query that succeeds without writing its values shows zeros, never
// the loaded firmware's numbers or another image's.
TEST_P(LibraryBoundary, ValuesAQueryDidNotWriteShowAsZeros) {
  LibraryBesideKivmod();
  Module({{"store", "D:\\Store"}, {"image_info_unwritten", "1"}});
  Image("D:\\Store\\Packages\\1", kImageA);
  Image("D:\\Store\\Packages\\2", kImageB);
  RunResult run = Run();
  const std::string zeros = Descriptor(0, 0, 0, 0, 0);
  ExpectListing(run.output, Heading() + SubfoldersAt("D:\\Store"),
                {Entry("1", zeros), Entry("2", zeros)}, Usage(true));
  EXPECT_EQ(0, run.exitCode);
}

// After a failed call the trace shows no values: Kivmod takes none of them,
// and what the library left there may be anything.
TEST_P(LibraryBoundary, TraceShowsNoValuesAfterAFailedCall) {
  LibraryBesideKivmod();
  Module({{"store", "D:\\Store"}, {"firmware", "7 2 9 3 1"}, {"firmware_status", "12"}});
  Image("D:\\Store\\Packages\\4", kImageA, false);
  const std::string library = ShownBesideKivmod("QCWWAN.dll");
  const std::vector<std::string> search = {"Kivmod: trace: search for \"QCWWAN.dll\" = " + library};
  ExpectErrors(Lines({
      search,
      TracedLoad(library, library),
      TracedCall("QCWWANConnect()", "QCWWANConnect() = 0"),
      TracedCall("GetFirmwareInfo(...)", "GetFirmwareInfo(ID=- Tech=- Carr=- Rgn=- GPS=-) = 12"),
      {"Kivmod: GetFirmwareInfo failed with status 12: the numbers shown are not the module's "
       "firmware"},
      TracedCall("QCWWANGetConnectedDeviceID(400, ...)",
                 "QCWWANGetConnectedDeviceID(400, \"SIM-0123456789\") = 0"),
      TracedCall("QCWWANDisconnect()", "QCWWANDisconnect() = 0"),
      TracedUnload(library),
      search,
      TracedLoad(library, library),
      TracedCall("GetImageStoreA(390, ...)", "GetImageStoreA(390, \"D:\\Store\") = 0"),
      TracedCall("GetImageInfoA(\"D:\\Store\\Packages\\4\", ...)",
                 "GetImageInfoA(\"D:\\Store\\Packages\\4\", ID=- Tech=- Carr=- Rgn=- GPS=-) = 4"),
      TracedCall("QCWWANGetConnectedDeviceID(400, ...)",
                 "QCWWANGetConnectedDeviceID(400, \"\") = 1"),
      TracedUnload(library),
  }));
  RunResult run = Run({}, {{"KIVMOD_TRACE", "1"}});
  EXPECT_EQ(AsWritten(kBanner + LoadedFirmware(Descriptor(0, 0, 0, 0, 0)) +
                      SubfoldersAt("D:\\Store") + Entry("4", kNoValidFirmware) + Usage(true)),
            run.output);
  EXPECT_EQ(ExitCodeFor(4), run.exitCode);
}

// An empty element of the search path means the current folder to the
// loader: a QCWWAN.dll planted there is never loaded, and the trace says
// once which elements were skipped.
TEST_P(LibraryBoundary, EmptySearchPathElementNeverReachesTheCurrentFolder) {
  LibraryIn(caseDir_);
  Module();
  const std::vector<std::string> notFound = {NotFound(Location::PlainName),
                                             NotFound(Location::InstallationPath),
                                             NotFound(Location::X86InstallationPath)};
  // Wine's PATH is its own system folders, then WINEPATH.
  const std::pair<std::string, std::string> emptyFirst =
      GetParam().underWine ? std::make_pair("WINEPATH", ";Z:\\nonexistent")
                           : std::make_pair("LD_LIBRARY_PATH", ":/nonexistent");
  ExpectErrors(notFound);
  RunResult run = Run({}, {emptyFirst});
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  EXPECT_TRUE(RecordedCalls().empty());
  if (GetParam().underWine) return;  // Wine's own PATH differs from one prefix to the next

  const std::vector<std::string> search = {"Kivmod: trace: search for \"QCWWAN.dll\" = NULL"};
  const std::vector<std::string> failedLoads = Lines({
      TracedLoad(WindowsInstallationPath(Location::InstallationPath), "NULL"),
      TracedLoad(WindowsInstallationPath(Location::X86InstallationPath), "NULL"),
  });
  ExpectErrors(Lines({{"Kivmod: trace: LD_LIBRARY_PATH: skipped, as not absolute folders: \"\""},
                      search,
                      failedLoads,
                      notFound,
                      search,
                      failedLoads}));
  RunResult traced = Run({}, {emptyFirst, {"KIVMOD_TRACE", "1"}});
  EXPECT_EQ(LibraryUnavailable(), traced.output);
}

INSTANTIATE_FOR_LINUX_AND_WINE(LibraryBoundary);

class WindowsLibraryBoundary : public LibraryBoundary {
 protected:
  // What is said of the library at the installation path when its companion
  // is neither beside it nor in the system folder, where the loader looks.
  std::string MissingCompanion() const {
    return "Kivmod: " + ShownAtInstallationPath(Location::InstallationPath) +
           " needs qccompanion.dll, found neither beside it (C:\\Program Files\\HPQ\\HP "
           "Connection Manager 1.1\\bin) nor in the system folder (C:\\windows\\system32)";
  }
};

// Vendor libraries import DLLs installed beside them; Windows looks for those
// in the library's own folder only when asked to.
TEST_P(WindowsLibraryBoundary, CompanionDllBesideTheLibraryAtTheInstallationPath) {
  LibraryWithCompanionAt(Location::InstallationPath, true);
  Module();
  ExpectErrors({kDefaultPackagesMissing});
  RunResult run = Run();
  EXPECT_EQ(AsWritten(Heading() + DefaultStoreAndUsage()), run.output);
  EXPECT_EQ(0, run.exitCode);
}

TEST_P(WindowsLibraryBoundary, MissingCompanionDllIsNamed) {
  LibraryWithCompanionAt(Location::InstallationPath, false);
  Module();
  ExpectErrors(
      {NotFound(Location::PlainName), MissingCompanion(), NotFound(Location::X86InstallationPath)});
  RunResult run = Run();
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
}

// The loader's message for a file that is no library names the file where
// the message has a place for it.
TEST_P(WindowsLibraryBoundary, BrokenLibraryIsNamedInTheSystemsMessage) {
  std::string broken = caseDir_ + "/broken.dll";
  std::ofstream(broken) << "not a library\n";
  FileBesideKivmodAsLibrary(broken);
  Module();
  const std::string library = ShownBesideKivmod("QCWWAN.dll");
  ExpectErrors(
      {"Kivmod: " + library + ": cannot load it: error 193: Bad EXE format for " + library + ".",
       NotFound(Location::InstallationPath), NotFound(Location::X86InstallationPath)});
  RunResult run = Run();
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
}

// A companion DLL planted in the current folder is never taken for the
// library's own, whatever PATH holds: the library's imports come from its
// folder and the system folders only.
TEST_P(WindowsLibraryBoundary, CompanionInTheCurrentFolderIsNeverLoaded) {
  LibraryWithCompanionAt(Location::InstallationPath, false);
  std::filesystem::copy_file(GetParam().buildDir + "/simulator-with-companion/qccompanion.dll",
                             caseDir_ + "/qccompanion.dll");
  Module();
  ExpectErrors(
      {NotFound(Location::PlainName), MissingCompanion(), NotFound(Location::X86InstallationPath)});
  RunResult run = Run({}, {{"WINEPATH", ".;;Z:\\nonexistent"}});
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  EXPECT_TRUE(RecordedCalls().empty());
}

// A companion found only on PATH is not the library's to the loader, and
// the line says why it was not taken.
TEST_P(WindowsLibraryBoundary, CompanionOnlyOnPathIsNamedAsNotLookedAt) {
  LibraryWithCompanionAt(Location::InstallationPath, false);
  std::filesystem::create_directories(caseDir_ + "/tools");
  std::filesystem::copy_file(GetParam().buildDir + "/simulator-with-companion/qccompanion.dll",
                             caseDir_ + "/tools/qccompanion.dll");
  Module();
  ExpectErrors({NotFound(Location::PlainName),
                MissingCompanion() + "; " + ShownInCaseFolder("tools/qccompanion.dll") +
                    " is not looked at, since a library's DLLs are loaded only from beside it "
                    "and the system folder",
                NotFound(Location::X86InstallationPath)});
  RunResult run = Run({}, {{"WINEPATH", ShownInCaseFolder("tools")}});
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
}

// A library that loads its companion by its plain name when it runs finds
// it beside itself; one in the current folder or on PATH it never finds.
TEST_P(WindowsLibraryBoundary, CompanionLoadedByPlainNameAtCallTime) {
  LibraryWithCompanionAt(Location::InstallationPath, true, CompanionUse::LoadedWhenConnecting);
  Module();
  ExpectErrors({kDefaultPackagesMissing});
  RunResult beside = Run();
  EXPECT_EQ(AsWritten(Heading() + DefaultStoreAndUsage()), beside.output);
  EXPECT_EQ(0, beside.exitCode);

  std::filesystem::remove(InstallationFile(Location::InstallationPath));
  std::filesystem::remove(
      std::filesystem::path(InstallationFile(Location::InstallationPath)).parent_path() /
      "qccompanion.dll");
  LibraryWithCompanionAt(Location::InstallationPath, false, CompanionUse::LoadedWhenConnecting);
  std::filesystem::create_directories(caseDir_ + "/tools");
  for (const std::string& folder : {caseDir_, caseDir_ + "/tools"}) {
    std::filesystem::copy_file(GetParam().buildDir + "/simulator-with-companion/qccompanion.dll",
                               folder + "/qccompanion.dll");
  }
  ExpectErrors({"Kivmod: the module did not connect: QCWWANConnect returned status 6",
                kDefaultPackagesMissing});
  RunResult elsewhere = Run({}, {{"WINEPATH", ShownInCaseFolder("tools")}});
  EXPECT_EQ(AsWritten(std::string(kBanner) + kModuleNotAnswering + DefaultStoreAndUsage()),
            elsewhere.output);
}

INSTANTIATE_FOR_WINE(WindowsLibraryBoundary);

}  // namespace
