// Where the image store is and what each of its Packages entries holds.
#include "kivmod_case.h"

namespace {

const SimDescriptor kImageA = {{12, 1, 1, 1, 1}};
const SimDescriptor kImageB = {{18, 2, 3, 2, 0}};
const std::string kA = Descriptor(12, 1, 1, 1, 1);
const std::string kB = Descriptor(18, 2, 3, 2, 0);

class ImageStoreListing : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
  }
  // The banner and the report of a module at its defaults.
  static std::string Heading() { return kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)); }
};

TEST_P(ImageStoreListing, ListsValidAndInvalidEntries) {
  Module({{"store", "D:\\Store"}});
  Image("D:\\Store\\Packages\\1", kImageA);
  Image("D:\\Store\\Packages\\50%s", kImageB);
  Image("D:\\Store\\Packages\\lost-apps", kImageB, false);
  PlainFile("D:\\Store\\Packages\\notes.txt");
  PlainFile("D:\\Store\\Packages\\.hidden-note");
  Folder("D:\\Store\\Packages\\.cache");
  RunResult run = Run();
  ExpectListing(run.output, Heading() + SubfoldersAt("D:\\Store"),
                {Entry("1", kA), Entry("50%s", kB), Entry("lost-apps", kNoValidFirmware),
                 Entry("notes.txt", kNoValidFirmware)},
                Usage(true));
}

TEST_P(ImageStoreListing, NoStore) {
  struct {
    const char* store;
    const char* storeStatus;
    uint32_t exitStatus;
  } const cases[] = {
      {"", "0", SIM_STATUS_NO_STORE},  // the library has none
      {"D:\\Store", "8", 8},           // the query fails
      {"C:\\", "0", 0},                // answered, but too short to be a store
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    Module({{"store", c.store}, {"store_status", c.storeStatus}});
    RunResult run = Run();
    EXPECT_EQ(AsWritten(Heading() + kNoMagazine + Usage(false)), run.output);
    EXPECT_EQ(ExitCodeFor(c.exitStatus), run.exitCode);
  }
}

TEST_P(ImageStoreListing, TrailingBackslashesAreTrimmedBeforePrintingAndSearching) {
  Module({{"store", "D:\\Store\\\\"}});
  Image("D:\\Store\\Packages\\1", kImageA);
  RunResult run = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\Store") + Entry("1", kA) + Usage(true)),
            run.output);
  EXPECT_EQ(0, run.exitCode);
}

TEST_P(ImageStoreListing, DriveOnlyStoreIsSearchedAtTheDriveRoot) {
  Module({{"store", "D:\\\\"}});
  Image("D:\\Packages\\7", kImageB);
  RunResult run = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:") + Entry("7", kB) + Usage(true)), run.output);
}

TEST_P(ImageStoreListing, PackagesMissingOrEmpty) {
  Module({{"store", "D:\\Store"}});
  Folder("D:\\Store");
  ExpectErrors(
      {"Kivmod: the folder D:\\Store\\Packages does not exist, so there is no image to list"});
  RunResult missing = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\Store") + kNoSubfolders + Usage(false)),
            missing.output);
  EXPECT_EQ(0, missing.exitCode);

  // Only "." and "..": the search started, so nothing is listed, and only
  // standard error says why, and that it is not the folder missing.
  Folder("D:\\Store\\Packages");
  ExpectErrors(
      {"Kivmod: the folder D:\\Store\\Packages holds no subfolders, so there is no "
       "image to list"});
  RunResult empty = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\Store") + Usage(true)), empty.output);
  EXPECT_EQ(0, empty.exitCode);
}

TEST_P(ImageStoreListing, NamesArePaddedToTwoColumns) {
  Module({{"store", "D:\\S"}});
  Image("D:\\S\\Packages\\9", kImageA);
  Image("D:\\S\\Packages\\10", kImageB);
  RunResult run = Run();
  ExpectListing(run.output, Heading() + SubfoldersAt("D:\\S"), {" 9  " + kA, "10  " + kB},
                Usage(true));
}

TEST_P(ImageStoreListing, ExitStatusIsThatOfTheLastImageQuery) {
  Module({{"store", "D:\\Store"}});
  Image("D:\\Store\\Packages\\broken", kImageA, false);
  RunResult run = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\Store") + Entry("broken", kNoValidFirmware) +
                      Usage(true)),
            run.output);
  EXPECT_EQ(ExitCodeFor(SIM_STATUS_INVALID_IMAGE), run.exitCode);
}

TEST_P(ImageStoreListing, LongestNamesAreListedAndNeverQueriedAsCutPaths) {
  // A 255-character name fits under a short store...
  std::string longest(255, 'n');
  Module({{"store", "D:\\S"}});
  Image("D:\\S\\Packages\\" + longest, kImageA);
  RunResult shortStore = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\S") + Entry(longest, kA) + Usage(true)),
            shortStore.output);

  // ...but not under a deep one: 160 + 10 + 255 characters exceed the path
  // buffer, so the entry is shown as holding no firmware without asking the
  // library, whose status (the store query's 0) stays the exit status.
  std::string deepStore = "D:\\" + std::string(157, 'd');
  Module({{"store", deepStore}});
  Image(deepStore + "\\Packages\\" + longest, kImageA);
  RunResult deep = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt(deepStore) + Entry(longest, kNoValidFirmware) +
                      Usage(true)),
            deep.output);
  EXPECT_EQ(0, deep.exitCode);
}

// A library that fills the whole store query without a terminator has cut
// the path, and the cut path names another folder: no store, no search.
TEST_P(ImageStoreListing, UnterminatedStorePathIsNoStore) {
  std::string cut = "D:\\" + std::string(200, 'a') + "\\" + std::string(185, 'b');  // 389
  Module({{"store", cut + "0123456789"}, {"store_unterminated", "1"}});
  Image(cut + "\\Packages\\1", kImageA);
  Image(cut.substr(0, 388) + "\\Packages\\1", kImageA);
  RunResult run = Run();
  EXPECT_EQ(AsWritten(Heading() + kNoMagazine + Usage(false)), run.output);
  EXPECT_EQ(0, run.exitCode);
}

INSTANTIATE_FOR_LINUX_AND_WINE(ImageStoreListing);

}  // namespace
