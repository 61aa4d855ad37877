// Finding and binding the library, and the report of the loaded firmware.
#include "kivmod_case.h"

namespace {

class BindingAndReport : public KivmodCase {};

TEST_P(BindingAndReport, NoLibraryAnywhereWhateverTheArguments) {
  const std::vector<std::string> argumentSets[] = {{}, {"3"}, {"C:\\fw\\img"}, {"1", "2"}};
  // Said once, although the run binds twice.
  ExpectErrors({NotFound(Location::PlainName), NotFound(Location::InstallationPath),
                NotFound(Location::X86InstallationPath)});
  for (const auto& arguments : argumentSets) {
    RunResult run = Run(arguments);
    EXPECT_EQ(LibraryUnavailable(), run.output);
    EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
  }
}

TEST_P(BindingAndReport, TextModeEndsEveryLineInCrCrLf) {
  ExpectErrors({NotFound(Location::PlainName), NotFound(Location::InstallationPath),
                NotFound(Location::X86InstallationPath)});
  RunResult run = Run();
  EXPECT_EQ(0u,
            run.output.find("Firmware Manager for Qualcomm Modules\r\r\nVersion " KIVMOD_VERSION));
}

TEST_P(BindingAndReport, LibraryLackingOneExportCountsAsAbsent) {
  LibraryBesideKivmod(LibraryVariant::WithoutSendSms);
  Module();
  ExpectErrors(
      {"Kivmod: " + ShownBesideKivmod("QCWWAN.dll") + " lacks entry points Kivmod needs: SendSMS"});
  RunResult run = Run();
  EXPECT_EQ(LibraryUnavailable(), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), run.exitCode);
}

TEST_P(BindingAndReport, ReportsTheLoadedFirmware) {
  LibraryBesideKivmod();
  Module({{"firmware", "7 2 4294967295 3 1"}});
  ExpectErrors({kDefaultPackagesMissing});
  RunResult run = Run();
  EXPECT_EQ(AsWritten(kBanner + LoadedFirmware(Descriptor(7, 2, 4294967295u, 3, 1)) +
                      DefaultStoreAndUsage()),
            run.output);
  EXPECT_EQ(0, run.exitCode);
}

TEST_P(BindingAndReport, FailedFirmwareQueryShowsNoValuesItLeftBehind) {
  LibraryBesideKivmod();
  Module({{"firmware", "7 2 9 3 1"}, {"firmware_status", "12"}});
  ExpectErrors(
      {"Kivmod: GetFirmwareInfo failed with status 12: the numbers shown are not the "
       "module's firmware",
       kDefaultPackagesMissing});
  RunResult run = Run();
  EXPECT_EQ(AsWritten(kBanner + LoadedFirmware(Descriptor(0, 0, 0, 0, 0)) + DefaultStoreAndUsage()),
            run.output);
  EXPECT_EQ(0, run.exitCode);  // the second binding's status replaces the query's
}

TEST_P(BindingAndReport, LibraryOnlyAtTheInstallationPath) {
  LibraryAt(Location::InstallationPath);
  Module({{"firmware", "9 1 0 0 0"}});
  ExpectErrors({kDefaultPackagesMissing});
  RunResult run = Run();
  EXPECT_EQ(AsWritten(kBanner + LoadedFirmware(Descriptor(9, 1, 0, 0, 0)) + DefaultStoreAndUsage()),
            run.output);
  EXPECT_EQ(0, run.exitCode);
}

TEST_P(BindingAndReport, ModuleThatDoesNotAnswerTheConnect) {
  LibraryBesideKivmod();
  for (const char* refusal : {"7", "999"}) {
    SCOPED_TRACE(refusal);
    Module({{"connect_status", refusal}});
    ExpectErrors(
        {std::string("Kivmod: the module did not connect: QCWWANConnect returned status ") +
             refusal,
         kDefaultPackagesMissing});
    RunResult run = Run();
    EXPECT_EQ(AsWritten(kBanner + (kModuleNotAnswering + DefaultStoreAndUsage())), run.output);
    EXPECT_EQ(0, run.exitCode);
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(BindingAndReport);

class LinuxLibrarySearch : public KivmodCase {};

TEST_P(LinuxLibrarySearch, PlainNameGoesThroughTheLoaderSearchPath) {
  Module({{"firmware", "3 3 3 3 3"}});
  ExpectErrors({kDefaultPackagesMissing});
  RunResult run = Run({}, {{"LD_LIBRARY_PATH", GetParam().buildDir + "/simulator"}});
  EXPECT_EQ(AsWritten(kBanner + LoadedFirmware(Descriptor(3, 3, 3, 3, 3)) + DefaultStoreAndUsage()),
            run.output);
}

INSTANTIATE_FOR_LINUX(LinuxLibrarySearch);

}  // namespace
