// Names that a path would change on its way to the library: under Windows
// a name ending in a dot or a space ("3." opens "3") and a device's name
// ("NUL", "aux.txt"); on Linux a name holding a backslash ("a\b" opens
// "a/b"). Each sits beside the look-alike it would reach, and the
// simulator's record says which folder the library reached: never the
// look-alike.
#include <algorithm>
#include <filesystem>

#include "kivmod_case.h"

namespace {

namespace fs = std::filesystem;

const std::string kPackages = "D:\\S\\Packages\\";

std::string Heading() {
  return kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\S");
}

// The end of a run's output, as long as `expected`.
std::string Ending(const std::string& output, const std::string& expected) {
  return output.substr(output.size() - std::min(output.size(), expected.size()));
}

class NamesPathsWouldChange : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
    Module({{"store", "D:\\S"}});
  }
  void Named(const std::string& name, uint32_t id, bool withApps = true) {
    Image(kPackages + name, SimDescriptor{{id, 1, 0, 0, 1}}, withApps);
  }
};

// The listing's line that starts with `start`, without its line end.
std::string ListedLine(const std::string& output, const std::string& start) {
  size_t at = output.find("\n" + start);
  if (at == std::string::npos) return "";
  return output.substr(at + 1, output.find('\r', at) - at - 1);
}

std::string DeviceNameRefused(const std::string& argument) {
  return "Kivmod: " + argument +
         " has a name that is the name of a Windows device (CON, PRN, AUX, NUL, COM0 to COM9, "
         "LPT0 to LPT9, CONIN$, CONOUT$, also with an extension, in any case): the library "
         "would open the device, not the folder";
}

std::string TrailingDotRefused(const std::string& argument) {
  return "Kivmod: " + argument +
         " has a name that ends in a dot or a space, which Windows drops from a name in a path: "
         "the library would be asked about another folder, or none (3. would be 3)";
}

const char kRenameTheFolder[] =
    "Kivmod: such a folder is asked for by its 8.3 short name, the one dir /x shows. Where it "
    "has none, rename the folder";

// Under Wine: each folder with a changed name is listed and asked for by its
// short name, which Wine gives every name that is no 8.3 name ("3." and "6 "
// among them), and reached as itself. Device names are 8.3 names and so have
// none: they are listed without asking and refused with 160, and so is a
// name ending in a dot whose folder is not there, whose look-alike is.
TEST_P(NamesPathsWouldChange, AreAskedForByShortNameOrRefused) {
  Named("3", 3);
  Named("3.", 103);
  Named("7.", 107);
  Named("6 ", 106, false);
  Named("9", 9);
  for (const char* device : {"NUL", "con", "aux.txt", "COM1"}) Named(device, 200);

  // Wine lists a folder's entries sorted, so aux.txt is the first device:
  // every run's listing says so first.
  const std::string listed =
      "Kivmod: aux.txt is the name of a Windows device, which a path opens instead of the "
      "folder, and has no 8.3 short name, so the library is not asked about it; rename it";
  ExpectErrors({listed});
  RunResult listing = Run();
  EXPECT_EQ(0, listing.exitCode);
  EXPECT_EQ((std::vector<std::string>{kPackages + "3", kPackages + "3.", kPackages + "6 ",
                                      kPackages + "7.", kPackages + "9"}),
            FoldersReachedBy("GetImageInfoA"));
  EXPECT_EQ(" 3  ID=3 Tech=1 Carr=0 Rgn=0 GPS=1", ListedLine(listing.output, " 3  "));
  // Into a pipe, by the short names, which Kivmod takes back.
  std::map<std::string, std::string> shortNames;
  for (const std::string& name : {std::string("3."), std::string("7."), std::string("6 ")}) {
    std::string line = ListedLine(listing.output, name.substr(0, 1) + "_~");
    shortNames[name] = line.substr(0, line.find("  "));
  }
  EXPECT_EQ(3u, shortNames.size()) << listing.output;
  EXPECT_EQ(shortNames["3."] + "  ID=103 Tech=1 Carr=0 Rgn=0 GPS=1",
            ListedLine(listing.output, shortNames["3."]));
  EXPECT_EQ(shortNames["7."] + "  ID=107 Tech=1 Carr=0 Rgn=0 GPS=1",
            ListedLine(listing.output, shortNames["7."]));
  EXPECT_EQ(shortNames["6 "] + "  no valid firmware files in this subfolder",
            ListedLine(listing.output, shortNames["6 "]));
  for (const std::string device : {"NUL", "con", "aux.txt", "COM1"}) {
    EXPECT_EQ(device + "  no valid firmware files in this subfolder",
              ListedLine(listing.output, device));
  }

  // Requests, by name and by full path: each reaches its own folder, by its
  // short name, or is refused before any call.
  struct {
    std::string argument;
    std::string name;  // of the folder meant
    bool reached;
  } const requests[] = {
      {"3", "3", true},
      {"3.", "3.", true},
      {kPackages + "3.", "3.", true},
      {kPackages + "3.\\", "3.", true},
      {"7.", "7.", true},
      {"9.", "9.", false},
      {"NUL", "NUL", false},
      {"con", "con", false},
      {"aux.txt", "aux.txt", false},
      {"COM1", "COM1", false},
      {kPackages + "COM1", "COM1", false},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.argument);
    const std::string folder = kPackages + request.name;
    if (!request.reached) {
      bool device = request.name.back() != '.';
      ExpectErrors(
          {listed,
           device ? DeviceNameRefused(request.argument) : TrailingDotRefused(request.argument),
           "Kivmod: the folder " + folder +
               (device ? " has no 8.3 short name"
                       : " does not exist, so it has no short name either") +
               "; nothing was asked of the library",
           kRenameTheFolder});
      RunResult run = Run({request.argument});
      std::string refused = AsWritten(Refused(160, folder));
      EXPECT_EQ(refused, Ending(run.output, refused));
      EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
      EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
      continue;
    }
    ExpectErrors({listed});
    RunResult run = Run({request.argument});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{folder}, FoldersReachedBy("UpgradeFirmwareA"));
    std::string shown =
        shortNames.count(request.name) ? kPackages + shortNames[request.name] : folder;
    std::string initiated = AsWritten(Initiated(shown));
    EXPECT_EQ(initiated, Ending(run.output, initiated));
  }

  // Explanations look at the folder meant: "6 ", asked for by its short
  // name, lacks apps.mbn (where "6" does not exist at all).
  const std::string asked6 = kPackages + shortNames["6 "];
  ExpectErrors({listed, "Kivmod: the folder " + asked6 + " lacks apps.mbn"});
  RunResult lacking = Run({"6 "});
  EXPECT_EQ(std::vector<std::string>{kPackages + "6 "}, FoldersReachedBy("UpgradeFirmwareA"));
  EXPECT_NE(std::string::npos, lacking.output.find(AsWritten("path:\r\n" + asked6 + "\r\n")));
}

// Two long names may share a short name: Wine makes them by hashing, and
// "Orange Łódź" and "Orange fw10640" both get ORAN~BNO. A short name is
// used only when it opens the very folder of the entry (the same volume
// and file index); otherwise the library is not asked, in the listing or
// by a request, and standard error says why.
TEST_P(NamesPathsWouldChange, ShortNameLeadingToAnotherFolderIsNotAsked) {
  const std::string lodz = "Orange Łódź";
  Named(lodz, 61);
  Named("Orange fw10640", 62);
  const std::map<std::string, std::string> cp1252 = InCodePage(1252);
  const std::string elsewhere =
      "Kivmod: the short name of Orange ?\xf3"
      "d? leads to another folder, so the library is not asked about it; rename the folder";
  ExpectErrors({elsewhere});
  RunResult listing = Run({}, cp1252);
  EXPECT_EQ(0, listing.exitCode);
  EXPECT_EQ(std::vector<std::string>{kPackages + "Orange fw10640"},
            FoldersReachedBy("GetImageInfoA"));
  EXPECT_NE(std::string::npos, listing.output.find(AsWritten("  " + std::string(kNoValidFirmware))))
      << listing.output;

  // Every run lists the store, and says so again.
  const std::string shown =
      "Orange ?\xf3"
      "d?";
  for (const std::string& argument : {lodz, kPackages + lodz}) {
    SCOPED_TRACE(argument);
    const std::string shownArgument = argument == lodz ? shown : kPackages + shown;
    ExpectErrors({elsewhere,
                  "Kivmod: " + shownArgument +
                      " holds characters that the ANSI code page (1252) lacks: U+0141, U+017A",
                  "Kivmod: the folder " + kPackages + shown +
                      " has a short name that leads to another folder; nothing was asked of "
                      "the library",
                  "Kivmod: the library takes names in the ANSI code page alone; a folder whose "
                  "name holds other characters is asked for by its 8.3 short name. Where it has "
                  "none, rename the folder with characters of code page 1252, or use a folder "
                  "whose name that code page holds"});
    RunResult request = Run({argument}, cp1252);
    EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), request.exitCode);
    EXPECT_TRUE(FoldersReachedBy("UpgradeFirmwareA").empty());
  }
}

// A store the library reports as "D:\T." is the folder "D:\T" to Windows'
// plain form, in which the library gets every path: the listing, each
// request (by its short name too) and the explanations all look at that one
// folder, never at a folder "D:\T." beside it, which holds other images.
TEST_P(NamesPathsWouldChange, StoreEndingInADotIsTheFolderTheLibraryOpens) {
  Module({{"store", "D:\\T."}});
  Image("D:\\T\\Packages\\3.", SimDescriptor{{33, 1, 0, 0, 1}});
  Image("D:\\T\\Packages\\4", SimDescriptor{{44, 1, 0, 0, 1}}, false);
  Image("D:\\T.\\Packages\\3.", SimDescriptor{{933, 1, 0, 0, 1}});
  Image("D:\\T.\\Packages\\4", SimDescriptor{{944, 1, 0, 0, 1}});
  const std::string packages = "D:\\T\\Packages\\";
  for (bool literalStoreThere : {true, false}) {
    SCOPED_TRACE(literalStoreThere ? "beside D:\\T." : "alone");
    if (!literalStoreThere) fs::remove_all(NativePath("D:\\T."));
    ExpectErrors({});
    RunResult listing = Run();
    EXPECT_EQ(4, listing.exitCode);  // the library's word on 4, the last entry
    EXPECT_EQ((std::vector<std::string>{packages + "3.", packages + "4"}),
              FoldersReachedBy("GetImageInfoA"));
    std::string line = ListedLine(listing.output, "3_~");
    EXPECT_EQ(" ID=33 Tech=1 Carr=0 Rgn=0 GPS=1", line.substr(line.find("  ") + 1))
        << listing.output;

    RunResult byName = Run({"3."});
    EXPECT_EQ(0, byName.exitCode);
    EXPECT_EQ(std::vector<std::string>{packages + "3."}, FoldersReachedBy("UpgradeFirmwareA"));

    ExpectErrors({"Kivmod: the folder D:\\T.\\Packages\\4 lacks apps.mbn"});
    RunResult lacking = Run({"4"});
    EXPECT_EQ(4, lacking.exitCode);
    EXPECT_EQ(std::vector<std::string>{packages + "4"}, FoldersReachedBy("UpgradeFirmwareA"));
  }
}

// Only the parts the plain form would change go by their short names: the
// store's own long names stay as they stand, so that a request names the
// store as the listing does, by name and by path alike.
TEST_P(NamesPathsWouldChange, OnlyChangedPartsGoByShortNames) {
  const std::string store = "D:\\Firmware store";
  Module({{"store", store}});
  Image(store + "\\Packages\\3.", SimDescriptor{{103, 1, 0, 0, 1}});
  Image(store + "\\Packages\\3", SimDescriptor{{3, 1, 0, 0, 1}});
  RunResult listing = Run();
  std::string line = ListedLine(listing.output, "3_~");
  const std::string shortName = line.substr(0, line.find("  "));
  ASSERT_FALSE(shortName.empty()) << listing.output;
  const std::string folder = store + "\\Packages\\";
  for (const std::string& argument : {std::string("3."), folder + "3."}) {
    SCOPED_TRACE(argument);
    RunResult run = Run({argument});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{folder + "3."}, FoldersReachedBy("UpgradeFirmwareA"));
    std::string initiated = AsWritten(Initiated(folder + shortName));
    EXPECT_EQ(initiated, Ending(run.output, initiated));
  }
}

// A part before a separator keeps its trailing spaces in Windows' plain
// form, so a path through "D:\S \" is handed over as it stands and
// reaches that folder, not "D:\S".
TEST_P(NamesPathsWouldChange, PartEndingInASpaceBeforeASeparatorIsKept) {
  Image("D:\\S \\Packages\\5", SimDescriptor{{55, 1, 0, 0, 1}});
  Named("5", 5);
  RunResult run = Run({"D:\\S \\Packages\\5"});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(std::vector<std::string>{"D:\\S \\Packages\\5"}, FoldersReachedBy("UpgradeFirmwareA"));
  std::string initiated = AsWritten(Initiated("D:\\S \\Packages\\5"));
  EXPECT_EQ(initiated, Ending(run.output, initiated));
}

INSTANTIATE_FOR_WINE(NamesPathsWouldChange);

class LinuxNamesPathsWouldChange : public NamesPathsWouldChange {};

// On Linux a name's bytes are the folder's, trailing dots, spaces and
// Windows' device names included; only a backslash, which a path reads as
// a separator, keeps a folder from being asked about: "a\b" would reach
// "a/b". Standard error says so once, for the first such entry.
TEST_P(LinuxNamesPathsWouldChange, BackslashKeepsANameFromTheLibrary) {
  Named("3", 3);
  Named("3.", 103);
  Named("NUL", 111);
  Named("a\\b", 21);
  for (const auto& hidden : {std::make_pair("a\\b", 22), std::make_pair("x\\y", 23)}) {
    Named("aside", static_cast<uint32_t>(hidden.second));
    fs::rename(NativePath(kPackages + "aside"), NativePath(kPackages) + "/" + hidden.first);
  }
  std::string first;
  for (const fs::directory_entry& entry : fs::directory_iterator(NativePath(kPackages))) {
    std::string name = entry.path().filename().string();
    if (first.empty() && name.find('\\') != std::string::npos) first = name;
  }
  ExpectErrors({"Kivmod: " + first +
                " holds a backslash, which Kivmod's paths read as a separator, so the library, "
                "which would be asked about another folder, is not asked about it; rename it "
                "without backslashes"});
  RunResult listing = Run();
  ExpectListing(listing.output, Heading(),
                {Entry("3", Descriptor(3, 1, 0, 0, 1)), Entry("3.", Descriptor(103, 1, 0, 0, 1)),
                 Entry("NUL", Descriptor(111, 1, 0, 0, 1)), Entry("a", kNoValidFirmware),
                 Entry("a\\b", kNoValidFirmware), Entry("x\\y", kNoValidFirmware)},
                Usage(true));
  EXPECT_EQ((std::vector<std::string>{kPackages + "3", kPackages + "3.", kPackages + "NUL",
                                      kPackages + "a"}),
            FoldersReachedBy("GetImageInfoA"));

  // Written as a subfolder name, a/b is the folder b of a; 3. and NUL are
  // folders of their own.
  for (const char* name : {"a/b", "3.", "NUL"}) {
    RunResult run = Run({name});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{kPackages + name}, FoldersReachedBy("UpgradeFirmwareA"));
  }
}

INSTANTIATE_FOR_LINUX(LinuxNamesPathsWouldChange);

}  // namespace
