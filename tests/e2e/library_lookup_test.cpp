// Where Kivmod looks for QCWWAN.dll, and what it says on standard error when
// the library cannot be used; standard output stays as it always was.
#include <map>
#include <string>
#include <vector>

#include "kivmod_case.h"

namespace {

class LibraryLookup : public KivmodCase {
 protected:
  static std::string NormalRun() {
    return AsWritten(kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + DefaultStoreAndUsage());
  }
  // A store at D:\Store with image 3, and the library beside Kivmod.
  void StoreAndLibrary(const std::map<std::string, std::string>& settings = {}) {
    LibraryBesideKivmod();
    StoreWithImage3(settings);
  }
  // The trace of a run in that scene; `request`, when given, is the
  // UpgradeFirmwareA call's two lines, which come before the second release.
  std::vector<std::string> TraceOfARun(const std::vector<std::string>& request = {}) const {
    const std::string library = ShownBesideKivmod("QCWWAN.dll");
    const std::vector<std::string> search = {"Kivmod: trace: search for \"QCWWAN.dll\" = " +
                                             library};
    return Lines({
        search,
        TracedLoad(library, library),
        TracedCall("QCWWANConnect()", "QCWWANConnect() = 0"),
        TracedCall("GetFirmwareInfo(...)", "GetFirmwareInfo(ID=5 Tech=1 Carr=0 Rgn=0 GPS=1) = 0"),
        TracedCall("QCWWANGetConnectedDeviceID(400, ...)",
                   "QCWWANGetConnectedDeviceID(400, \"SIM-0123456789\") = 0"),
        TracedCall("QCWWANDisconnect()", "QCWWANDisconnect() = 0"),
        TracedUnload(library),
        search,
        TracedLoad(library, library),
        TracedCall("GetImageStoreA(390, ...)", "GetImageStoreA(390, \"D:\\Store\") = 0"),
        TracedCall(
            "GetImageInfoA(\"D:\\Store\\Packages\\3\", ...)",
            "GetImageInfoA(\"D:\\Store\\Packages\\3\", ID=18 Tech=2 Carr=3 Rgn=2 GPS=0) = 0"),
        request,
        TracedCall("QCWWANGetConnectedDeviceID(400, ...)",
                   "QCWWANGetConnectedDeviceID(400, \"\") = 1"),
        TracedUnload(library),
    });
  }
};

// 64-bit Windows puts the 32-bit connection manager under Program Files (x86).
TEST_P(LibraryLookup, LibraryOnlyUnderProgramFilesX86) {
  LibraryAt(Location::X86InstallationPath);
  Module();
  ExpectErrors({kDefaultPackagesMissing});
  RunResult run = Run();
  EXPECT_EQ(NormalRun(), run.output);
  EXPECT_EQ(0, run.exitCode);
}

// A library that loads but lacks an entry point ends the search: the good one
// under Program Files (x86) is never tried.
TEST_P(LibraryLookup, IncompleteLibraryAtTheInstallationPathEndsTheSearch) {
  LibraryAt(Location::InstallationPath, LibraryVariant::WithoutSendSms);
  LibraryAt(Location::X86InstallationPath);
  Module();
  ExpectErrors({NotFound(Location::PlainName),
                "Kivmod: " + ShownAtInstallationPath(Location::InstallationPath) +
                    " lacks entry points Kivmod needs: SendSMS"});
  RunResult run = Run();
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  EXPECT_TRUE(RecordedCalls().empty());
}

// A QCWWAN.dll in whatever folder the user runs Kivmod from is never loaded,
// so its code never runs.
TEST_P(LibraryLookup, LibraryPlantedInTheCurrentFolderIsNeverLoaded) {
  LibraryIn(caseDir_);
  Module();
  ExpectErrors({NotFound(Location::PlainName), NotFound(Location::InstallationPath),
                NotFound(Location::X86InstallationPath)});
  RunResult run = Run();
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  EXPECT_TRUE(RecordedCalls().empty());
}

// The other build's library: found, named, and the way out said.
TEST_P(LibraryLookup, LibraryOfTheOtherWordSizeOrSystem) {
  std::string other, says;
  if (GetParam().name == "Linux") {
    other = KIVMOD_WIN64_BUILD_DIR;
    says =
        "is a 64-bit Windows library and this Kivmod is a Linux program: use the 64-bit "
        "Kivmod.exe on Windows";
  } else if (GetParam().name == "Wine64") {
    other = KIVMOD_WIN32_BUILD_DIR;
    says = "is a 32-bit Windows library and this Kivmod.exe is 64-bit: use the 32-bit Kivmod.exe";
  } else {
    other = KIVMOD_WIN64_BUILD_DIR;
    says = "is a 64-bit Windows library and this Kivmod.exe is 32-bit: use the 64-bit Kivmod.exe";
  }
  if (other.empty()) GTEST_SKIP() << "the other build is not configured";
  FileBesideKivmodAsLibrary(other + "/simulator/QCWWAN.dll");
  Module();
  ExpectErrors({"Kivmod: " + ShownBesideKivmod("QCWWAN.dll") + " " + says,
                NotFound(Location::InstallationPath), NotFound(Location::X86InstallationPath)});
  RunResult run = Run();
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  EXPECT_TRUE(RecordedCalls().empty());
}

// KIVMOD_TRACE=1: every load, call and unload, before it with what it is
// handed and after it with what it gave and its status, and standard output
// exactly as without it. A path is traced as it was handed, whatever the
// library wrote over it.
TEST_P(LibraryLookup, TraceOfAWholeRunWithARequest) {
  StoreAndLibrary({{"lent_paths", "filled"}});
  const std::string request = "UpgradeFirmwareA(0, \"D:\\Store\\Packages\\3\")";
  ExpectErrors(TraceOfARun(TracedCall(request, request + " = 0")));
  RunResult run = Run({"3"}, {{"KIVMOD_TRACE", "1"}});
  EXPECT_EQ(
      AsWritten(kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\Store") +
                Entry("3", Descriptor(18, 2, 3, 2, 0)) + Initiated("D:\\Store\\Packages\\3")),
      run.output);
  EXPECT_EQ(0, run.exitCode);
}

// KIVMOD_TRACE: 1, yes, true and on in any case trace, and 0, no, false, off
// and empty do not. Any other value traces too, saying so once, first.
TEST_P(LibraryLookup, TraceSettings) {
  StoreAndLibrary();
  const std::vector<std::string> trace = TraceOfARun();
  const struct {
    const char* value;
    bool traced;
    bool notUnderstood;
  } settings[] = {
      {"YES", true, false},    {"True", true, false}, {"on", true, false}, {"Off", false, false},
      {"false", false, false}, {"", false, false},    {"2", true, true},   {"maybe", true, true},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(std::string("KIVMOD_TRACE=") + setting.value);
    std::vector<std::string> errors;
    if (setting.notUnderstood) {
      errors.push_back(std::string("Kivmod: KIVMOD_TRACE=\"") + setting.value +
                       "\" is not understood (1, yes, true, on trace; 0, no, false, off do not): "
                       "tracing");
    }
    if (setting.traced) errors.insert(errors.end(), trace.begin(), trace.end());
    ExpectErrors(errors);
    RunResult run = Run({}, {{"KIVMOD_TRACE", setting.value}});
    EXPECT_EQ(
        AsWritten(kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\Store") +
                  Entry("3", Descriptor(18, 2, 3, 2, 0)) + Usage(true)),
        run.output);
    EXPECT_EQ(0, run.exitCode);
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(LibraryLookup);

class WindowsLibrarySearch : public LibraryLookup {};

// PATH is searched, as it always was.
TEST_P(WindowsLibrarySearch, LibraryInAFolderOnPath) {
  LibraryIn(caseDir_ + "/lib");
  Module();
  ExpectErrors({kDefaultPackagesMissing});
  RunResult run = Run({}, {{"WINEPATH", "Z:" + caseDir_ + "/lib"}});
  EXPECT_EQ(NormalRun(), run.output);
  EXPECT_EQ(0, run.exitCode);
}

INSTANTIATE_FOR_WINE(WindowsLibrarySearch);

class LinuxLibraryLookup : public LibraryLookup {};

// A relative drive root would follow the current folder, where anyone may
// have put a QCWWAN.dll at the installation path: no drive is looked for.
TEST_P(LinuxLibraryLookup, RelativeDriveRootIsRefused) {
  LibraryIn(caseDir_ + "/root/drive_c/Program Files/HPQ/HP Connection Manager 1.1/bin");
  Module();
  const std::string notLookedFor = ": not looked for, as no drive letter is";
  ExpectErrors(
      {"Kivmod: KIVMOD_DRIVE_ROOT=root is not an absolute folder, so no drive letter (C:, "
       "D:) is looked for: drives lie in $KIVMOD_DRIVE_ROOT, which would then follow "
       "whatever folder Kivmod is run from",
       NotFound(Location::PlainName),
       "Kivmod: " + WindowsInstallationPath(Location::InstallationPath) + notLookedFor,
       "Kivmod: " + WindowsInstallationPath(Location::X86InstallationPath) + notLookedFor});
  RunResult run = Run({}, {{"KIVMOD_DRIVE_ROOT", "root"}});
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  EXPECT_TRUE(RecordedCalls().empty());
}

INSTANTIATE_FOR_LINUX(LinuxLibraryLookup);

}  // namespace
