// Asking for a firmware change, and the guidance without one argument.
#include "kivmod_case.h"

namespace {

const SimDescriptor kImage = {{18, 2, 3, 2, 0}};
const std::string kListedImage = Entry("3", Descriptor(18, 2, 3, 2, 0));

class FirmwareRequest : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
  }
  static std::string ListedStore() {
    return kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\Store") +
           kListedImage;
  }
  static std::string NoStore() {
    return kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + kNoMagazine;
  }
  std::string Pending() {
    SimState state;
    EXPECT_TRUE(LoadSimState(&state));
    return state["pending"];
  }
};

TEST_P(FirmwareRequest, SubfolderNameOfTheStore) {
  StoreWithImage3();
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(ListedStore() + Initiated("D:\\Store\\Packages\\3")), run.output);
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("D:\\Store\\Packages\\3", Pending());
}

TEST_P(FirmwareRequest, FolderPaths) {
  struct {
    const char* argument;
    const char* path;  // the folder asked for
  } const cases[] = {
      {"D:\\fw\\img\\\\", "D:\\fw\\img"},  // trailing backslashes trimmed
      {"fw\\3", "fw\\3"},                  // relative to the working folder, not the store
  };
  StoreWithImage3();
  Image("D:\\fw\\img", kImage);
  Image("fw\\3", kImage);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    RunResult run = Run({c.argument});
    EXPECT_EQ(AsWritten(ListedStore() + Initiated(c.path)), run.output);
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(c.path, Pending());
  }
}

TEST_P(FirmwareRequest, ArgumentsWithoutBackslashAreSubfolderNames) {
  struct {
    const char* argument;
    const char* path;
  } const cases[] = {
      {"C:/fw/img", "D:\\Store\\Packages\\C:/fw/img"},  // forward slashes do not make a path
      {"*", "D:\\Store\\Packages\\*"},                  // not expanded as a wildcard
      {"50%s%n%d", "D:\\Store\\Packages\\50%s%n%d"},    // printed as it stands
  };
  StoreWithImage3();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Windows finds no name in "*" at all.
    bool invalidName = GetParam().underWine && std::string(c.argument) == "*";
    ExpectErrors(
        {"Kivmod: the folder " + std::string(c.path) +
         (invalidName ? " cannot be examined: error 123: Invalid name." : " does not exist")});
    RunResult run = Run({c.argument});
    EXPECT_EQ(AsWritten(ListedStore() + Refused(SIM_STATUS_INVALID_IMAGE, c.path)), run.output);
    EXPECT_EQ(ExitCodeFor(SIM_STATUS_INVALID_IMAGE), run.exitCode);
  }
}

// Without a store a name is a folder of the current folder, which may not be
// what the person meant: standard error names the folder before the call.
TEST_P(FirmwareRequest, NameWithoutStoreIsAFolderOfItsOwn) {
  Module({{"store", ""}});
  Image("3", kImage);
  ExpectErrors({"Kivmod: there is no image store, so 3 is asked for in the current folder: " +
                ShownInCaseFolder("3")});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(NoStore() + Initiated("3")), run.output);
  EXPECT_EQ(0, run.exitCode);
}

// A path fits up to 409 characters once its trailing backslashes are gone, a
// composed one up to 407; one that does not fit is refused whole with status
// 206 and never handed to the library. (The simulator answers 4 for a folder
// that holds no image, so 4 shows the request was made.)
TEST_P(FirmwareRequest, PathsThatDoNotFitAreRefusedNeverCut) {
  const std::string packages = "D:\\Store\\Packages\\";
  const size_t huge = GetParam().underWine ? 32000 : 100000;  // Windows' command line ends near 32K
  struct {
    std::string argument;
    uint32_t status;
    std::string path;
  } const cases[] = {
      {"D:\\" + std::string(406, 'p'), SIM_STATUS_INVALID_IMAGE, "D:\\" + std::string(406, 'p')},
      {"D:\\" + std::string(406, 'p') + "\\", SIM_STATUS_INVALID_IMAGE,
       "D:\\" + std::string(406, 'p')},
      {"D:\\" + std::string(406, 'p') + "\\\\\\", SIM_STATUS_INVALID_IMAGE,
       "D:\\" + std::string(406, 'p')},
      {"D:\\" + std::string(407, 'p'), STATUS_PATH_TOO_LONG, "D:\\" + std::string(407, 'p')},
      {"D:\\" + std::string(497, 'p'), STATUS_PATH_TOO_LONG, "D:\\" + std::string(497, 'p')},
      {"D:\\" + std::string(huge - 3, 'p'), STATUS_PATH_TOO_LONG,
       "D:\\" + std::string(huge - 3, 'p')},
      {std::string(407 - packages.size(), 'n'), SIM_STATUS_INVALID_IMAGE,
       packages + std::string(407 - packages.size(), 'n')},
      {std::string(408 - packages.size(), 'n'), STATUS_PATH_TOO_LONG,
       packages + std::string(408 - packages.size(), 'n')},
      {std::string(huge, 'n'), STATUS_PATH_TOO_LONG, packages + std::string(huge, 'n')},
  };
  StoreWithImage3();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.argument.size()) + " characters");
    bool composed = c.argument.find('\\') == std::string::npos;
    if (c.status == STATUS_PATH_TOO_LONG) {
      ExpectErrors({"Kivmod: the path has " + std::to_string(c.path.size()) +
                    " characters and Kivmod holds at most " + (composed ? "407" : "409") +
                    "; it was not asked for, since a cut path may name another folder"});
    } else {
      // Names of more than 255 characters, which no file system takes.
      // Windows looks at a path this long in its "\\?\" form, in which Wine
      // finds no such folder.
      ExpectErrors({"Kivmod: the folder " + c.path +
                    (GetParam().underWine ? " does not exist"
                                          : " cannot be examined: error 206: File name too long")});
    }
    RunResult run = Run({c.argument});
    EXPECT_EQ(AsWritten(ListedStore() + Refused(c.status, c.path)), run.output);
    EXPECT_EQ(ExitCodeFor(c.status), run.exitCode);
    EXPECT_EQ(c.status != STATUS_PATH_TOO_LONG, LibraryAsked("UpgradeFirmwareA"));
    EXPECT_EQ("", Pending());
  }
}

// Two images whose names differ only past what a composed path holds: the
// longer one is listed but cannot be asked for, since its cut path would
// name the other image and the module would load firmware nobody chose.
TEST_P(FirmwareRequest, ImageWhoseNameACutPathWouldMistakeIsRefused) {
  const std::string store = "D:\\" + std::string(142, 's');  // 145 characters
  const std::string shorter(252, 'a'), longer = shorter + "XY";
  Module({{"store", store}});
  Image(store + "\\Packages\\" + shorter, kImage);
  Image(store + "\\Packages\\" + longer, SimDescriptor{{19, 2, 3, 2, 0}});
  ExpectErrors(
      {"Kivmod: the path has 409 characters and Kivmod holds at most 407; it was not "
       "asked for, since a cut path may name another folder"});
  RunResult run = Run({longer});
  ExpectListing(
      run.output, kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt(store),
      {Entry(shorter, Descriptor(18, 2, 3, 2, 0)), Entry(longer, Descriptor(19, 2, 3, 2, 0))},
      Refused(STATUS_PATH_TOO_LONG, store + "\\Packages\\" + longer));
  EXPECT_EQ(ExitCodeFor(STATUS_PATH_TOO_LONG), run.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
  EXPECT_EQ("", Pending());

  ExpectErrors({});
  RunResult fits = Run({shorter});  // 407 characters: asked for as it stands
  EXPECT_EQ(0, fits.exitCode);
  EXPECT_EQ(store + "\\Packages\\" + shorter, Pending());
}

TEST_P(FirmwareRequest, AlreadyPendingCountsAsSuccess) {
  StoreWithImage3({{"pending", "D:\\Store\\Packages\\3"}});
  RunResult run = Run({"3"});  // the simulated library answers 27
  EXPECT_EQ(AsWritten(ListedStore() + Initiated("D:\\Store\\Packages\\3")), run.output);
  EXPECT_EQ(0, run.exitCode);
}

TEST_P(FirmwareRequest, RefusalStatusBecomesTheExitStatus) {
  StoreWithImage3({{"upgrade_status", "1000"}});
  ExpectErrors(
      {"Kivmod: the folder D:\\Store\\Packages\\3 holds amss.mbn and apps.mbn; status "
       "1000 is the library's own reason for refusing it"});
  RunResult run = Run({"3"});
  EXPECT_EQ(AsWritten(ListedStore() + Refused(1000, "D:\\Store\\Packages\\3")), run.output);
  EXPECT_EQ(ExitCodeFor(1000), run.exitCode);
  EXPECT_EQ("", Pending());
}

TEST_P(FirmwareRequest, WithoutExactlyOneArgumentKivmodExplainsItself) {
  const std::vector<std::string> argumentSets[] = {{}, {"3", "4"}};
  // A refusal status would show if the upgrade were asked for.
  StoreWithImage3({{"upgrade_status", "77"}});
  for (const auto& arguments : argumentSets) {
    if (arguments.size() == 2) {
      ExpectErrors({"Kivmod: 2 arguments arrived, and Kivmod takes one: \"3\", \"4\"",
                    "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"3 4\""});
    }
    RunResult run = Run(arguments);
    EXPECT_EQ(AsWritten(ListedStore() + Usage(true)), run.output);
    EXPECT_EQ(arguments.empty() ? 0 : STATUS_BAD_ARGUMENTS,
              run.exitCode);  // no request made of them
  }
  Module({{"store", ""}, {"upgrade_status", "77"}});
  ExpectErrors({"Kivmod: 2 arguments arrived, and Kivmod takes one: \"1\", \"2\"",
                "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"1 2\""});
  RunResult noStore = Run({"1", "2"});
  EXPECT_EQ(AsWritten(NoStore() + Usage(false)), noStore.output);
  EXPECT_EQ(STATUS_BAD_ARGUMENTS, noStore.exitCode);
}

// A request for help gets the guidance, never a firmware change, and ends as
// a run without an argument does.
TEST_P(FirmwareRequest, HelpArgumentsGuideAndNeverAskForAnUpgrade) {
  StoreWithImage3();
  Image("D:\\Store\\Packages\\4", kImage, false);  // the last image queried fails with 4
  Image("D:\\Store\\Packages\\-h", kImage);        // even an image of that name
  Image("D:\\Store\\Packages\\--help", kImage);
  RunResult plain = Run();
  EXPECT_NE(std::string::npos, plain.output.find(AsWritten(Usage(true))));
  for (const std::string& help : ReservedSpellings(ReservedArgument::Help)) {
    SCOPED_TRACE(help);
    RunResult run = Run({help});
    EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
    EXPECT_EQ(plain.output, run.output);
    EXPECT_EQ(plain.exitCode, run.exitCode);
  }
  Module({{"store", ""}});
  RunResult noStore = Run({"--help"});
  EXPECT_EQ(AsWritten(NoStore() + Usage(false)), noStore.output);
  EXPECT_EQ(ExitCodeFor(SIM_STATUS_NO_STORE), noStore.exitCode);
}

TEST_P(FirmwareRequest, RequestSucceedsAfterAnInvalidLastEntry) {
  StoreWithImage3();
  Image("D:\\Store\\Packages\\4", kImage, false);
  RunResult run = Run({"3"});
  ExpectListing(run.output,
                kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\Store"),
                {kListedImage, Entry("4", kNoValidFirmware)}, Initiated("D:\\Store\\Packages\\3"));
  EXPECT_EQ(0, run.exitCode);
}

// A thousand image queries and a request in one run: a call that left the
// stack pointer off by its arguments would bring the run down long before.
TEST_P(FirmwareRequest, ThousandEntriesAndARequestInOneRun) {
  const std::string packages = "D:\\Big\\Packages\\";
  Module({{"store", "D:\\Big"}, {"image_source", "names"}});
  std::vector<std::string> entries;
  for (int i = 1; i <= 1000; ++i) {
    std::string name = std::to_string(i);
    Folder(packages + name);
    // The simulator makes the image's ID up from the length of its path.
    auto id = static_cast<uint32_t>(packages.size() + name.size());
    entries.push_back(Entry(name, Descriptor(id, 1, 0, 0, 1)));
  }
  RunResult run = Run({"7"});
  ExpectListing(run.output,
                kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\Big"),
                entries, Initiated(packages + "7"));
  EXPECT_EQ(0, run.exitCode);
}

// What a user does: look, pick an image, reset the module, look again.
// The sample store at the simulated module's default store, as a user tries
// it: what a request prints there is what the release checks expect of every
// packed Kivmod (sample_store_request.txt, entries in any order).
TEST_P(FirmwareRequest, WholeWorkflowOnTheSimulatedModule) {
  const std::string sim = std::string(KIVMOD_LINUX_BUILD_DIR) + "/simulator/qcwwan-sim";
  ASSERT_EQ(0, RunLinuxTool({sim, "init"}).exitCode);
  ASSERT_EQ(0, RunLinuxTool({sim, "sample-store"}).exitCode);

  RunResult request = Run({"3"});
  std::string head, tail;
  std::vector<std::string> entries;
  int part = 0;
  for (std::string line : ReadLines(KIVMOD_SOURCE_DIR "/tests/e2e/sample_store_request.txt")) {
    size_t version = line.find("{version}");
    if (version != std::string::npos) line.replace(version, 9, KIVMOD_VERSION);
    if (part == 1 && line.empty()) part = 2;
    if (part == 1) {
      entries.push_back(line + "\r\n");
    } else {
      (part == 0 ? head : tail) += line + "\r\n";
    }
    if (part == 0 && line.rfind("Firmware subfolders at ", 0) == 0) part = 1;
  }
  ExpectListing(request.output, head, entries, tail);
  EXPECT_EQ(0, request.exitCode);

  RunResult reset = RunLinuxTool({sim, "reset"});
  EXPECT_EQ(0, reset.exitCode);

  RunResult after = Run();
  EXPECT_EQ(0u, after.output.find(AsWritten(kBanner + LoadedFirmware(Descriptor(18, 2, 3, 2, 0)))));
}

INSTANTIATE_FOR_LINUX_AND_WINE(FirmwareRequest);

// `Kivmod 7 | head -c 10`: the reader is gone long before the request is
// made, yet the exit status is still the request's, and nothing is said of
// it: the reader chose to read no further.
TEST_P(FirmwareRequest, ClosedOutputPipeKeepsTheRequestsStatus) {
  Module({{"store", "D:\\Big"}, {"image_source", "names"}});
  // More than a pipe holds (64 KiB), so that Kivmod is still writing when
  // the reader leaves: long names, so that few folders are made (a file
  // system under load makes each slowly, and Wine lists them slowly).
  const int folders = GetParam().underWine ? 800 : 1000;
  const std::string longName(120, 'x');
  for (int i = 1; i <= folders; ++i) {
    Folder("D:\\Big\\Packages\\" + std::to_string(i) + longName);
  }
  Folder("D:\\Big\\Packages\\7");
  RunResult run = Run({"7"}, {}, 10);
  EXPECT_EQ(10u, run.output.size());
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("D:\\Big\\Packages\\7", Pending());
}

class WindowsExitStatus : public FirmwareRequest {};

TEST_P(WindowsExitStatus, KeepsAllThirtyTwoBits) {
  for (const char* status : {"1000", "70000", "27"}) {
    StoreWithImage3({{"upgrade_status", status}});
    EXPECT_EQ(std::string(status) == "27" ? "0" : status, ErrorLevelUnderCmd("3"));
  }
}

INSTANTIATE_FOR_WINE(WindowsExitStatus);

}  // namespace
