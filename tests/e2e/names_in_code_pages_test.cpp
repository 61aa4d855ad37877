// Names beyond ASCII, in the ANSI code pages of users outside the ASCII
// world: each reaches the folder it names, or is refused, and never a
// look-alike ("Łódź" must not reach "Lódz" beside it). And subfolder names
// that lead out of the store are refused on every system.
#include <iconv.h>

#include <algorithm>

#include "kivmod_case.h"

namespace {

const char* const kPackages = "D:\\S\\Packages\\";

// The store's folders, each with an image of its own ID: the names of users
// outside the ASCII world and their look-alike neighbours (what a best-fit
// conversion would turn them into), and a name holding a fullwidth
// quotation mark, which best fit would turn into the quote that splits
// arguments.
struct NamedImage {
  std::string name;
  uint32_t id;
};
const NamedImage kImages[] = {
    {"café", 31}, {"cafe", 32}, {"Müller", 33}, {"Straße", 34}, {"Прошивка", 35}, {"Ελλάδα", 36},
    {"固件", 37}, {"表", 38},   {"ソフト", 39}, {"Łódź", 40},   {"Lódz", 41},     {"x＂y", 42},
};

// The code pages, and glibc's names for them: the expected bytes come from
// glibc's tables, not from Wine's. 65001 is UTF-8, which Windows 10 and later
// offer as the ANSI code page and which holds every name. Every name is asked for by name and by
// full path from a batch file; from the command line (a Wine start each, slow
// for the 32-bit Kivmod.exe, which runs emulated here), a name the code page
// lacks by name and a double-byte or lacking one by full path.
struct CodePage {
  unsigned number;
  const char* iconvName;
  const char* byName;
  const char* byPath;
};
const CodePage kCodePages[] = {
    {1252, "CP1252", "Łódź", "x＂y"},
    {1251, "CP1251", "café", "Прошивка"},
    {932, "CP932", "Łódź", "ソフト"},
    {65001, "UTF-8", "Łódź", "ソフト"},
};

// `utf8` in the code page, when it holds every character of it.
bool Encoded(const std::string& utf8, const char* codePage, std::string* encoded) {
  iconv_t conversion = iconv_open(codePage, "UTF-8");
  if (conversion == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv knows no " << codePage;
    return false;
  }
  std::string in = utf8;
  char out[256];
  char* from = &in[0];
  char* to = out;
  size_t left = in.size();
  size_t room = sizeof out;
  bool converted = iconv(conversion, &from, &left, &to, &room) != static_cast<size_t>(-1);
  iconv_close(conversion);
  encoded->assign(out, static_cast<size_t>(to - out));
  return converted && left == 0;
}

std::string ImageDescriptor(uint32_t id) { return Descriptor(id, 1, 0, 0, 1); }

class NamesInCodePages : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
  }
  void StoreWithEveryName() {
    Module({{"store", "D:\\S"}});
    for (const NamedImage& image : kImages) {
      Image(kPackages + image.name, SimDescriptor{{image.id, 1, 0, 0, 1}});
    }
  }
  // The listing's entries of a run's output: the name column of each line
  // (as written, without the padding) and what follows it.
  static std::map<std::string, std::string> ListedEntries(const std::string& output) {
    std::map<std::string, std::string> entries;
    const std::string start = AsWritten(SubfoldersAt("D:\\S"));
    size_t at = output.find(start);
    if (at == std::string::npos) return entries;
    at += start.size();
    for (size_t end; (end = output.find("\r\r\n", at)) != std::string::npos && end > at;
         at = end + 3) {
      std::string line = output.substr(at, end - at + 3);
      size_t holds = line.find("  ID=");
      if (holds == std::string::npos) holds = line.find("  no valid");
      if (holds == std::string::npos) break;
      std::string name = line.substr(0, holds);
      if (name.size() == 2 && name[0] == ' ') name.erase(0, 1);
      entries[name] = line.substr(holds + 2);
    }
    return entries;
  }
  static std::vector<std::string> EveryFolder(int times) {
    std::vector<std::string> folders;
    for (const NamedImage& image : kImages)
      folders.insert(folders.end(), times, kPackages + image.name);
    std::sort(folders.begin(), folders.end());
    return folders;
  }
};

// In each code page: a name it holds is listed and asked for as its own
// bytes, today's; any other as its 8.3 short name. By name and by full path,
// from the command line and from a batch file's for /d loop, the library is
// asked about the folder named and no other.
TEST_P(NamesInCodePages, EachNameReachesItsOwnFolder) {
  StoreWithEveryName();
  for (const CodePage& codePage : kCodePages) {
    SCOPED_TRACE("code page " + std::to_string(codePage.number));
    const std::map<std::string, std::string> environment = InCodePage(codePage.number);

    RunResult listing = Run({}, environment);
    EXPECT_EQ(0, listing.exitCode);
    EXPECT_EQ(EveryFolder(1), FoldersReachedBy("GetImageInfoA"));
    std::map<std::string, std::string> listed = ListedEntries(listing.output);
    EXPECT_EQ(std::size(kImages), listed.size()) << listing.output;
    // What a pipe is shown of each name: the name the library is asked by.
    std::map<std::string, std::string> shown;
    for (const NamedImage& image : kImages) {
      std::string encoded;
      if (Encoded(image.name, codePage.iconvName, &encoded)) {
        EXPECT_EQ(AsWritten(ImageDescriptor(image.id)), listed[encoded]) << image.name;
        shown[image.name] = encoded;
        continue;
      }
      for (const auto& entry : listed) {
        if (entry.second != AsWritten(ImageDescriptor(image.id))) continue;
        shown[image.name] = entry.first;
        EXPECT_NE(std::string::npos, entry.first.find('~')) << image.name << " " << entry.first;
        EXPECT_LE(entry.first.size(), 12u) << image.name << " " << entry.first;
      }
      EXPECT_FALSE(shown[image.name].empty()) << image.name << " is not listed";
    }

    // From the command line: the run's last words are the folder asked for,
    // as the library was given it.
    for (const std::string& argument :
         {std::string(codePage.byName), kPackages + std::string(codePage.byPath)}) {
      SCOPED_TRACE(argument);
      std::string name = argument.substr(argument.rfind('\\') + 1);
      RunResult run = Run({argument}, environment);
      EXPECT_EQ(0, run.exitCode);
      EXPECT_EQ(std::vector<std::string>{kPackages + name}, FoldersReachedBy("UpgradeFirmwareA"));
      std::string initiated = AsWritten(Initiated(kPackages + shown[name]));
      EXPECT_EQ(initiated, run.output.substr(run.output.size() -
                                             std::min(run.output.size(), initiated.size())));
    }

    // From a batch file, each folder by full path and by name, as cmd's
    // for /d hands them over.
    RunResult loop =
        RunBatch({"@for /d %%d in (D:\\S\\Packages\\*) do @bin\\Kivmod.exe \"%%d\"",
                  "@for /d %%d in (D:\\S\\Packages\\*) do @bin\\Kivmod.exe \"%%~nxd\""},
                 environment);
    EXPECT_EQ(0, loop.exitCode);
    EXPECT_EQ(EveryFolder(2), FoldersReachedBy("UpgradeFirmwareA"));
    for (const NamedImage& image : kImages) {
      std::string initiated = AsWritten(Initiated(kPackages + shown[image.name]));
      size_t first = loop.output.find(initiated);
      EXPECT_NE(std::string::npos, first) << image.name;
      if (first != std::string::npos) {
        EXPECT_NE(std::string::npos, loop.output.find(initiated, first + 1)) << image.name;
      }
    }
  }
}

// On a console, names and paths are shown as the file system holds them,
// whatever the code page holds: Wine's console hands them on to the
// terminal in UTF-8.
TEST_P(NamesInCodePages, TerminalShowsNamesAsTheFileSystemHoldsThem) {
  StoreWithEveryName();
  RunResult run = RunOnTerminal({"Łódź"}, InCodePage(1252));
  EXPECT_EQ(0, run.exitCode);
  std::string drawn = AsWineDrawsIt(run.output);
  for (const NamedImage& image : kImages) {
    std::string line = (image.name == "表" ? "\n 表" : "\n" + image.name) +
                       "  ID=" + std::to_string(image.id) + " ";
    EXPECT_NE(std::string::npos, drawn.find(line)) << image.name << "\n" << drawn;
  }
  EXPECT_NE(std::string::npos,
            drawn.find(AsWritten("path:\r\nD:\\S\\Packages\\Łódź\r\nFirmware will")))
      << drawn;
  EXPECT_EQ(std::vector<std::string>{"D:\\S\\Packages\\Łódź"},
            FoldersReachedBy("UpgradeFirmwareA"));
}

// A store whose path is longer than Windows' plain paths take (260
// characters) is listed, names the code page lacks included.
TEST_P(NamesInCodePages, LongStoreIsListed) {
  const std::string store = "D:\\" + std::string(150, 'l') + "\\" + std::string(146, 'm');
  ASSERT_EQ(300u, store.size());
  Module({{"store", store}});
  Image(store + "\\Packages\\1", SimDescriptor{{12, 1, 1, 1, 1}});
  Image(store + "\\Packages\\Прошивка", SimDescriptor{{35, 1, 0, 0, 1}});
  RunResult run = Run({}, InCodePage(1252));
  EXPECT_NE(std::string::npos, run.output.find(AsWritten(SubfoldersAt(store)))) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(AsWritten(Entry("1", Descriptor(12, 1, 1, 1, 1)))))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find(AsWritten("  " + ImageDescriptor(35))))
      << run.output;
  EXPECT_EQ(std::string::npos, run.output.find(AsWritten(kNoSubfolders))) << run.output;
  EXPECT_EQ(0, run.exitCode);
}

// A name the code page lacks, of a folder that is not there: it has no
// short name either, so it is refused before the library is asked anything.
TEST_P(NamesInCodePages, NameWithoutAShortPathIsRefused) {
  StoreWithEveryName();
  // Into a file, the name is in the code page: "?" for each character it
  // lacks, and ó as its byte in 1252, F3.
  const std::string shown =
      "?\xf3"
      "d?-2";
  ExpectErrors({"Kivmod: " + shown +
                    " holds characters that the ANSI code page (1252) lacks: "
                    "U+0141, U+017A",
                "Kivmod: the folder D:\\S\\Packages\\" + shown +
                    " does not exist, so it has no short name either; nothing was asked of the "
                    "library",
                "Kivmod: the library takes names in the ANSI code page alone; a folder whose "
                "name holds other characters is asked for by its 8.3 short name. Where it has "
                "none, rename the folder with characters of code page 1252, or use a folder "
                "whose name that code page holds"});
  RunResult run = Run({"Łódź-2"}, InCodePage(1252));
  std::string refused =
      AsWritten("\r\nError 160 in upgrading firmware from path:\r\nD:\\S\\Packages\\" + shown +
                "\r\n\r\nPlease ensure that this folder contains the \r\n"
                "proper firmware files (amss.mbn and apps.mbn).\r\n");
  ASSERT_GE(run.output.size(), refused.size());
  EXPECT_EQ(refused, run.output.substr(run.output.size() - refused.size()));
  EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
  EXPECT_TRUE(FoldersReachedBy("UpgradeFirmwareA").empty());
}

// In UTF-8 a UTF-16 unit may take three bytes: an argument as long as a
// command line holds is held whole, and refused as too long with the whole
// path shown, never cut nor taken for one whose characters the code page
// lacks. Its length is told in bytes, which is what Kivmod holds.
TEST_P(NamesInCodePages, LongNameInUtf8IsRefusedWhole) {
  StoreWithEveryName();
  std::string name;
  for (int i = 0; i < 30000; ++i) name += "中";
  const std::string path = kPackages + name;
  ExpectErrors({"Kivmod: the path takes " + std::to_string(path.size()) +
                " bytes in code page 65001 and Kivmod holds at most 407; it was not asked for, "
                "since a cut path may name another folder"});
  RunResult run = Run({name}, InCodePage(65001));
  std::string refused = AsWritten(Refused(STATUS_PATH_TOO_LONG, path));
  ASSERT_GE(run.output.size(), refused.size());
  EXPECT_EQ(refused, run.output.substr(run.output.size() - refused.size()));
  EXPECT_EQ(ExitCodeFor(STATUS_PATH_TOO_LONG), run.exitCode);
  EXPECT_TRUE(FoldersReachedBy("UpgradeFirmwareA").empty());
}

INSTANTIATE_FOR_WINE(NamesInCodePages);

// Characters that act on whoever shows them: U+0085, a line break to many
// readers; U+009B, an 8-bit CSI; the bidirectional overrides and isolates,
// which reorder what follows. In UTF-8 (Windows' 65001, Linux) a person is
// shown each as "?", in the text listing, in the path a request echoes and
// on standard error; --json keeps them, escaped; the library is asked for
// each folder by its exact name. "ą" (C4 85 in UTF-8) holds the byte of
// U+0085 and is no such character.
class ActingCharactersInNames : public NamesInCodePages {};

TEST_P(ActingCharactersInNames, ShowAsQuestionMarksAndReachTheirFolders) {
  const std::map<std::string, std::string> utf8 =
      GetParam().underWine ? InCodePage(65001) : std::map<std::string, std::string>{};
  const struct {
    std::string name;
    std::string shown;
    std::string escaped;
    uint32_t id;
  } images[] = {
      {"a\u0085b", "a?b", "a\\u0085b", 51},
      {"c\u009b2Jd", "c?2Jd", "c\\u009b2Jd", 52},
      {"e\u202ef", "e?f", "e\\u202ef", 53},
      {"g\u2066h\u2069\u202a", "g?h??", "g\\u2066h\\u2069\\u202a", 54},
      {"ą", "ą", "ą", 55},
  };
  Module({{"store", "D:\\S"}});
  std::vector<std::string> entries;
  std::vector<std::string> folders;
  for (const auto& image : images) {
    Image(kPackages + image.name, SimDescriptor{{image.id, 1, 0, 0, 1}});
    entries.push_back(Entry(image.shown, ImageDescriptor(image.id)));
    folders.push_back(kPackages + image.name);
  }
  std::sort(folders.begin(), folders.end());

  RunResult listing = Run({}, utf8);
  ExpectListing(listing.output,
                kBanner + LoadedFirmware(Descriptor(5, 1, 0, 0, 1)) + SubfoldersAt("D:\\S"),
                entries, Usage(true));
  EXPECT_EQ(folders, FoldersReachedBy("GetImageInfoA"));

  RunResult request = Run({"e\u202ef"}, utf8);
  EXPECT_EQ(0, request.exitCode);
  const std::string initiated = AsWritten(Initiated(kPackages + std::string("e?f")));
  EXPECT_EQ(initiated, request.output.substr(request.output.size() -
                                             std::min(request.output.size(), initiated.size())));
  EXPECT_EQ(std::vector<std::string>{kPackages + std::string("e\u202ef")},
            FoldersReachedBy("UpgradeFirmwareA"));

  ExpectErrors({"Kivmod: the folder D:\\S\\Packages\\x?y? does not exist"});
  RunResult missing = Run({"x\u0085y\u2067"}, utf8);
  EXPECT_EQ(ExitCodeFor(SIM_STATUS_INVALID_IMAGE), missing.exitCode);
  EXPECT_EQ(std::vector<std::string>{kPackages + std::string("x\u0085y\u2067")},
            FoldersReachedBy("UpgradeFirmwareA"));
  ExpectErrors({});

  RunResult document = Run({"--json"}, utf8);
  for (const auto& image : images) {
    EXPECT_NE(std::string::npos, document.output.find("{\"name\": \"" + image.escaped + "\""))
        << image.name << "\n"
        << document.output;
  }
  for (const char* acting : {"\u0085", "\u009b", "\u202e", "\u2066", "\u2069", "\u202a"}) {
    EXPECT_EQ(std::string::npos, document.output.find(acting)) << document.output;
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(ActingCharactersInNames);

class NamesOutsideTheStore : public NamesInCodePages {};

// A subfolder name names a subfolder of the store's Packages folder: one that
// leads to that folder itself or beyond it is refused before any call, with
// status 160, on every system.
TEST_P(NamesOutsideTheStore, AreRefusedWith160) {
  StoreWithImage3();
  Image("D:\\Store\\x", SimDescriptor{{18, 2, 3, 2, 0}});
  for (const char* name : {"..", "../x", ".", "...", "3/../..", "./3"}) {
    SCOPED_TRACE(name);
    ExpectErrors({"Kivmod: " + std::string(name) +
                  " names no subfolder of the store: a part of a name made only of dots or "
                  "spaces, such as .., leads to the Packages folder or out of it; nothing was "
                  "asked of the library. A folder elsewhere is given by its path, with "
                  "backslashes"});
    RunResult run = Run({name});
    std::string refused =
        AsWritten("\r\nError 160 in upgrading firmware from path:\r\nD:\\Store\\Packages\\" +
                  std::string(name) +
                  "\r\n\r\nPlease ensure that this folder contains the \r\n"
                  "proper firmware files (amss.mbn and apps.mbn).\r\n");
    ASSERT_GE(run.output.size(), refused.size());
    EXPECT_EQ(refused, run.output.substr(run.output.size() - refused.size()));
    EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
    EXPECT_TRUE(FoldersReachedBy("UpgradeFirmwareA").empty());
  }
  // A path, with backslashes, still goes wherever it leads.
  ExpectErrors({});
  RunResult path = Run({"D:\\Store\\Packages\\..\\x"});
  EXPECT_EQ(0, path.exitCode);
}

INSTANTIATE_FOR_LINUX_AND_WINE(NamesOutsideTheStore);

}  // namespace
