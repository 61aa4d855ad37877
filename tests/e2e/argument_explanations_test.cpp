// Arguments that must never become a request, and what standard error says
// when a run makes none, the library refuses one, or the store lists nothing.
#include <filesystem>

#include "kivmod_case.h"

namespace {

namespace fs = std::filesystem;

const SimDescriptor kImage = {{18, 2, 3, 2, 0}};

class ArgumentExplanations : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
  }
  static std::string Heading() { return kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)); }
  static std::string ListedStore() {
    return Heading() + SubfoldersAt("D:\\Store") + Entry("3", Descriptor(18, 2, 3, 2, 0));
  }
  std::string Pending() {
    SimState state;
    EXPECT_TRUE(LoadSimState(&state));
    return state["pending"];
  }
  // Checks the end of a run's output, after a listing whose order is the file system's.
  static void ExpectEnding(const std::string& ending, const RunResult& run) {
    std::string written = AsWritten(ending);
    ASSERT_GE(run.output.size(), written.size()) << run.output;
    EXPECT_EQ(written, run.output.substr(run.output.size() - written.size()));
  }
};

// Windows would read "{store}\Packages\/h" as the subfolder h, and an empty
// name as the whole Packages folder; each of these ends as a run without an
// argument, and a subfolder called h is still asked for by its name.
TEST_P(ArgumentExplanations, EmptyArgumentAndHelpSpellingsNeverBecomeARequest) {
  StoreWithImage3();
  Image("D:\\Store\\Packages\\h", kImage);
  Image("D:\\Store\\Packages\\help", kImage);
  Image("D:\\Store\\Packages\\4", kImage, false);  // a refusal, would it be asked for
  RunResult plain = Run();
  for (const std::string& help : ReservedSpellings(ReservedArgument::Help)) {
    SCOPED_TRACE(help);
    RunResult run = Run({help});
    EXPECT_EQ(plain.output, run.output);
    EXPECT_EQ(plain.exitCode, run.exitCode);
    EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
  }
  ExpectErrors({"Kivmod: the argument is empty, so it names no firmware folder"});
  RunResult empty = Run({""});
  EXPECT_EQ(plain.output, empty.output);
  EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), empty.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));

  ExpectErrors({});
  RunResult h = Run({"h"});
  ExpectEnding(Initiated("D:\\Store\\Packages\\h"), h);
  EXPECT_EQ(0, h.exitCode);
}

TEST_P(ArgumentExplanations, EmptyArgumentWithoutStoreAsksForNothing) {
  Module({{"store", ""}});
  Image("3", kImage);
  ExpectErrors({"Kivmod: the argument is empty, so it names no firmware folder"});
  RunResult run = Run({""});
  EXPECT_EQ(AsWritten(Heading() + kNoMagazine + Usage(false)), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
}

// A folder path with spaces, unquoted: standard error says what arrived.
TEST_P(ArgumentExplanations, ArgumentsThatArrivedAreNamed) {
  StoreWithImage3();
  ExpectErrors({"Kivmod: 3 arguments arrived, and Kivmod takes one: \"D:\\My\", \"Images\", \"3\"",
                "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"D:\\My "
                "Images 3\""});
  RunResult run = Run({"D:\\My", "Images", "3"});
  EXPECT_EQ(AsWritten(ListedStore() + Usage(true)), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
}

// A command line that held arguments but made no request ends with 160
// (Windows' ERROR_BAD_ARGUMENTS), never with the listing's status, which
// here is 0: a script checking the status must not take it for a request
// made. Without arguments, or asking for help, the listing's status stays;
// a path too long keeps its 206, and a library that cannot be bound its 999.
TEST_P(ArgumentExplanations, ArgumentsThatMadeNoRequestEndWithBadArguments) {
  StoreWithImage3();
  const std::string tooLong = "D:\\" + std::string(420, 'p');
  struct {
    std::vector<std::string> arguments;
    uint32_t status;
    std::vector<std::string> errors;
  } const cases[] = {
      {{}, 0, {}},
      {{"/?"}, 0, {}},
      {{""},
       STATUS_BAD_ARGUMENTS,
       {"Kivmod: the argument is empty, so it names no firmware folder"}},
      {{"3", "3"},
       STATUS_BAD_ARGUMENTS,
       {"Kivmod: 2 arguments arrived, and Kivmod takes one: \"3\", \"3\"",
        "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"3 3\""}},
      {{"/?", "3"},
       STATUS_BAD_ARGUMENTS,
       {"Kivmod: 2 arguments arrived, and Kivmod takes one: \"/?\", \"3\"",
        "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"/? 3\""}},
      {{tooLong},
       206,
       {"Kivmod: the path has 423 characters and Kivmod holds at most 409; it was not asked "
        "for, since a cut path may name another folder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    ExpectErrors(c.errors);
    RunResult run = Run(c.arguments);
    EXPECT_EQ(ExitCodeFor(c.status), run.exitCode);
    EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
  }
  if (GetParam().underWine) {
    // A batch file's unset variable, quoted as it should be.
    ExpectErrors({"Kivmod: the argument is empty, so it names no firmware folder"});
    RunResult unset = RunThroughCmd("\"%UNSET_IMAGE%\"");
    EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), unset.exitCode);
    EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
  }
  fs::remove(caseDir_ + "/bin/QCWWAN.dll");
  ExpectErrors({NotFound(Location::PlainName), NotFound(Location::InstallationPath),
                NotFound(Location::X86InstallationPath)});
  EXPECT_EQ(ExitCodeFor(STATUS_LIBRARY_UNAVAILABLE), Run({"3", "3"}).exitCode);
}

// Only once the library has refused does Kivmod look at the folder, and it
// names what a person would check first. Output and status stay the library's.
TEST_P(ArgumentExplanations, RefusalsSayWhatIsWrongWithTheFolder) {
  StoreWithImage3({{"upgrade_status", "0"}});
  Image("D:\\Store\\Packages\\no-apps", kImage, false);
  Folder("D:\\Store\\Packages\\no-amss");
  PlainFile("D:\\Store\\Packages\\no-amss\\apps.mbn");
  Folder("D:\\Store\\Packages\\empty");
  PlainFile("D:\\Store\\Packages\\notes.txt");
  struct {
    const char* argument;
    const char* path;
    const char* explanation;
  } const cases[] = {
      {"99", "D:\\Store\\Packages\\99", "the folder D:\\Store\\Packages\\99 does not exist"},
      {"D:\\nowhere\\", "D:\\nowhere", "the folder D:\\nowhere does not exist"},
      {"notes.txt", "D:\\Store\\Packages\\notes.txt",
       "D:\\Store\\Packages\\notes.txt is a file, not a folder"},
      {"no-apps", "D:\\Store\\Packages\\no-apps",
       "the folder D:\\Store\\Packages\\no-apps lacks apps.mbn"},
      {"no-amss", "D:\\Store\\Packages\\no-amss",
       "the folder D:\\Store\\Packages\\no-amss lacks amss.mbn"},
      {"empty", "D:\\Store\\Packages\\empty",
       "the folder D:\\Store\\Packages\\empty lacks amss.mbn and apps.mbn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ExpectErrors({std::string("Kivmod: ") + c.explanation});
    RunResult run = Run({c.argument});
    ExpectEnding(Refused(SIM_STATUS_INVALID_IMAGE, c.path), run);
    EXPECT_EQ(ExitCodeFor(SIM_STATUS_INVALID_IMAGE), run.exitCode);
    EXPECT_TRUE(LibraryAsked("UpgradeFirmwareA"));
  }
}

TEST_P(ArgumentExplanations, EmptyPackagesFolderIsSaidToBeEmpty) {
  Module({{"store", "D:\\Store"}});
  Folder("D:\\Store\\Packages\\.cache");  // a name with a leading dot is never listed
  ExpectErrors(
      {"Kivmod: the folder D:\\Store\\Packages holds no subfolders, so there is no "
       "image to list"});
  RunResult run = Run();
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\Store") + Usage(true)), run.output);
  EXPECT_EQ(0, run.exitCode);
}

// A Packages folder its user may not read lists nothing, as before; standard
// error gives the system's reason.
TEST_P(ArgumentExplanations, UnreadablePackagesFolderGivesTheSystemsReason) {
  StoreWithImage3();
  std::string packages = NativePath("D:\\Store\\Packages");
  fs::permissions(packages, fs::perms::none);
  ExpectErrors({"Kivmod: the folder D:\\Store\\Packages cannot be read: error 5: " +
                std::string(GetParam().underWine ? "Access denied." : "Permission denied")});
  std::string whyNot;
  RunResult run = RunWithoutPrivileges({}, &whyNot);
  fs::permissions(packages, fs::perms::owner_all);
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  EXPECT_EQ(AsWritten(Heading() + SubfoldersAt("D:\\Store") + kNoSubfolders + Usage(false)),
            run.output);
  EXPECT_EQ(0, run.exitCode);
}

// A name's control bytes would act on a terminal (ESC [2J clears it) and,
// anywhere, start a line that reads as another: a folder named like a
// listing line and ending in CR CR LF would add an entry of its own to
// what a script reads. They show as "?" on a terminal and into a pipe
// alike, in the listing and in the path a request echoes.
TEST_P(ArgumentExplanations, ControlBytesOfNamesShowAsQuestionMarks) {
  Module({{"store", "D:\\Store"}});
  Image(std::string("D:\\Store\\Packages\\a\x1b[2Jb"), kImage);
  Image(std::string("D:\\Store\\Packages\\x\ny\x7f"), kImage);
  Image(std::string("D:\\Store\\Packages\\9  ID=99 Tech=1 Carr=0 Rgn=0 GPS=1\r\r\n"), kImage);
  // Wine's file names cannot hold control bytes, so under Wine the library
  // cannot open these images; the names are listed all the same.
  const bool wine = GetParam().underWine;
  const std::string listed = wine ? kNoValidFirmware : Descriptor(18, 2, 3, 2, 0);
  const std::vector<std::string> masked = {Entry("a?[2Jb", listed), Entry("x?y?", listed),
                                           Entry("9  ID=99 Tech=1 Carr=0 Rgn=0 GPS=1???", listed)};

  RunResult piped = Run();
  ExpectListing(piped.output, Heading() + SubfoldersAt("D:\\Store"), masked, Usage(true));

  // The library refuses the name; the path it was given is echoed masked.
  const std::string folder = "D:\\Store\\Packages\\x?y?";
  ExpectErrors({"Kivmod: the folder " + folder +
                (wine ? " cannot be examined: error 123: Invalid name."
                      : " holds amss.mbn and apps.mbn; status 2 is the library's own reason for "
                        "refusing it")});
  RunResult request = Run({"x\ny\x7f"});
  EXPECT_EQ(std::string::npos, request.output.find("x\ny")) << request.output;
  EXPECT_NE(std::string::npos, request.output.find(AsWritten("path:\r\n" + folder + "\r\n")))
      << request.output;
  ExpectErrors({});

  RunResult terminal = RunOnTerminal();
  if (wine) {
    std::string drawn = AsWineDrawsIt(terminal.output);
    EXPECT_NE(std::string::npos, drawn.find("\na?[2Jb  ")) << drawn;
    EXPECT_NE(std::string::npos, drawn.find("\nx?y?  ")) << drawn;
    EXPECT_EQ(std::string::npos, drawn.find("\x1b[2J")) << drawn;
    EXPECT_NE(std::string::npos, drawn.find("\n9  ID=99 Tech=1 Carr=0 Rgn=0 GPS=1???  ")) << drawn;
    return;
  }
  ExpectListing(terminal.output, Heading() + SubfoldersAt("D:\\Store"), masked, Usage(true));
  EXPECT_EQ(0, terminal.exitCode);
}

// An argument that would retitle and clear a terminal and forge a line of
// Kivmod's own, in every explanation that echoes an argument or a name: each
// control character shows as "?", on standard error as on standard output.
TEST_P(ArgumentExplanations, EveryEchoMasksControlCharacters) {
  const std::string forged = "a\x1b]0;X\x07\x1b[2J\nKivmod: forged line";
  const std::string masked = "a?]0;X??[2J?Kivmod: forged line";
  const bool wine = GetParam().underWine;
  // Wine's file names cannot hold control characters.
  const std::string missing =
      wine ? " cannot be examined: error 123: Invalid name." : " does not exist";
  struct Case {
    std::string scene;  // "store", "no store"
    std::vector<std::string> arguments;
    std::vector<std::string> errors;
  };
  std::vector<Case> cases = {
      {"store",
       {forged, forged},
       {"Kivmod: 2 arguments arrived, and Kivmod takes one: \"" + masked + "\", \"" + masked + "\"",
        "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"" + masked + " " +
            masked + "\""}},
      {"store", {forged}, {"Kivmod: the folder D:\\Store\\Packages\\" + masked + missing}},
      {"store", {"D:\\" + forged}, {"Kivmod: the folder D:\\" + masked + missing}},
      {"store",
       {forged + "/.."},
       {"Kivmod: " + masked +
        "/.. names no subfolder of the store: a part of a name made only of dots or spaces, "
        "such as .., leads to the Packages folder or out of it; nothing was asked of the "
        "library. A folder elsewhere is given by its path, with backslashes"}},
  };
  if (wine) {
    // A name ending in a dot is asked for by its short name, which it lacks.
    cases.push_back(
        {"store",
         {forged + "."},
         {"Kivmod: " + masked +
              ". has a name that ends in a dot or a space, which Windows drops from a name in a "
              "path: the library would be asked about another folder, or none (3. would be 3)",
          "Kivmod: the folder D:\\Store\\Packages\\" + masked +
              ". does not exist, so it has no short name either; nothing was asked of the "
              "library",
          "Kivmod: such a folder is asked for by its 8.3 short name, the one dir /x shows. "
          "Where it has none, rename the folder"}});
  } else {
    cases.push_back(
        {"store",
         {"/fw" + forged},
         {"Kivmod: the folder D:\\Store\\Packages\\/fw" + masked + missing,
          "Kivmod: /fw" + masked +
              " is a Linux path, taken for a store subfolder's name: Kivmod takes folder paths "
              "as Windows writes them, with backslashes, as in Kivmod '\\fw" +
              masked + "'; a drive X: is the folder " + caseDir_ +
              "/root/drive_x ($KIVMOD_DRIVE_ROOT/drive_x)"}});
    // The store's path and the names in it, as Linux names may hold them.
    cases.push_back({"forged store",
                     {},
                     {"Kivmod: the folder D:\\" + masked.substr(0, masked.find("?Kivmod")) +
                      "\\Packages holds no subfolders, so there is no image to list"}});
    cases.push_back({"forged entry",
                     {},
                     {"Kivmod: b\\" + masked +
                      " holds a backslash, which Kivmod's paths read as a separator, so the "
                      "library, which would be asked about another folder, is not asked about "
                      "it; rename it without backslashes"}});
    // A relative drive root, said at the start of a run.
    cases.push_back({"relative root",
                     {"3"},
                     {"Kivmod: KIVMOD_DRIVE_ROOT=" + masked.substr(0, masked.find("?Kivmod")) +
                          " is not an absolute folder, so no drive letter (C:, D:) is looked "
                          "for: drives lie in $KIVMOD_DRIVE_ROOT, which would then follow "
                          "whatever folder Kivmod is run from",
                      "Kivmod: the folder D:\\Store\\Packages does not exist, so there is no "
                      "image to list",
                      "Kivmod: the folder D:\\Store\\Packages\\3 does not exist"}});
    cases.push_back({"no store",
                     {forged},
                     {"Kivmod: there is no image store, so " + masked +
                          " is asked for in the current folder: " + caseDir_ + "/" + masked,
                      "Kivmod: the folder " + masked + missing}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene + ": " + (c.arguments.empty() ? "" : c.arguments[0]));
    if (c.scene == "store" || c.scene == "relative root") {
      StoreWithImage3();
    } else if (c.scene == "forged store") {
      // The simulator's state holds a setting to a line.
      Module({{"store", "D:\\" + forged.substr(0, forged.find('\n'))}});
      fs::create_directories(NativePath("D:\\" + forged.substr(0, forged.find('\n'))) +
                             "/Packages");
    } else if (c.scene == "forged entry") {
      StoreWithImage3();
      fs::create_directories(NativePath("D:\\Store\\Packages") + "/b\\" + forged);
    } else {
      Module({{"store", ""}});
    }
    ExpectErrors(c.errors);
    std::map<std::string, std::string> environment;
    if (c.scene == "relative root") {
      environment["KIVMOD_DRIVE_ROOT"] = forged.substr(0, forged.find('\n'));
    }
    RunResult run = Run(c.arguments, environment);
    EXPECT_EQ(std::string::npos, run.output.find('\x1b')) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find('\x07')) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("\nKivmod: forged")) << run.output;
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(ArgumentExplanations);

class LinuxPaths : public ArgumentExplanations {};

// On Linux a path written the Linux way is a subfolder name to Kivmod.
TEST_P(LinuxPaths, LinuxPathGetsAHint) {
  StoreWithImage3();
  ExpectErrors({"Kivmod: the folder D:\\Store\\Packages\\/tmp/fw/3 does not exist",
                "Kivmod: /tmp/fw/3 is a Linux path, taken for a store subfolder's name: Kivmod "
                "takes folder paths as Windows writes them, with backslashes, as in Kivmod "
                "'\\tmp\\fw\\3'; a drive X: is the folder " +
                    caseDir_ + "/root/drive_x ($KIVMOD_DRIVE_ROOT/drive_x)"});
  RunResult run = Run({"/tmp/fw/3"});
  EXPECT_EQ(AsWritten(ListedStore() +
                      Refused(SIM_STATUS_INVALID_IMAGE, "D:\\Store\\Packages\\/tmp/fw/3")),
            run.output);
  EXPECT_EQ(SIM_STATUS_INVALID_IMAGE, run.exitCode);
}

// A slash separates folders in a subfolder name, as on Windows: /3 is the
// store's 3, and the library (which finds it there) is asked for it.
TEST_P(LinuxPaths, LeadingSlashNamesTheStoresSubfolder) {
  StoreWithImage3();
  RunResult run = Run({"/3"});
  EXPECT_EQ(AsWritten(ListedStore() + Initiated("D:\\Store\\Packages\\/3")), run.output);
  EXPECT_EQ(0, run.exitCode);
}

INSTANTIATE_FOR_LINUX(LinuxPaths);

// cmd hands Kivmod.exe the command line a batch file or a prompt would; the
// C runtime reads the \" of "D:\My Images\3\" as a quote inside the argument.
class CmdLine : public ArgumentExplanations {};

TEST_P(CmdLine, QuotedFolderWithTrailingBackslashIsTheFolder) {
  StoreWithImage3();
  Image("D:\\My Images\\3", kImage);
  RunResult run = RunThroughCmd("\"D:\\My Images\\3\\\"");
  ExpectEnding(Initiated("D:\\My Images\\3"), run);
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("D:\\My Images\\3", Pending());
}

// In a script the quote comes before a redirection, and cmd leaves the
// space between them in the argument: D:\My Images\3" with a space.
TEST_P(CmdLine, QuotedFolderWithTrailingBackslashBeforeARedirection) {
  StoreWithImage3();
  Image("D:\\My Images\\3", kImage);
  RunResult run =
      RunBatch({"@bin\\Kivmod.exe \"D:\\My Images\\3\\\" >log", "@set kivmodStatus=%ERRORLEVEL%",
                "@type log", "@exit /b %kivmodStatus%"});
  ExpectEnding(Initiated("D:\\My Images\\3"), run);
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("D:\\My Images\\3", Pending());
}

TEST_P(CmdLine, UnquotedFolderWithSpacesIsExplained) {
  StoreWithImage3();
  Image("D:\\My Images\\3", kImage);
  ExpectErrors({"Kivmod: 2 arguments arrived, and Kivmod takes one: \"D:\\My\", \"Images\\3\"",
                "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"D:\\My "
                "Images\\3\""});
  RunResult run = RunThroughCmd("D:\\My Images\\3");
  EXPECT_EQ(AsWritten(ListedStore() + Usage(true)), run.output);
  EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
  EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
}

INSTANTIATE_FOR_WINE(CmdLine);

}  // namespace
