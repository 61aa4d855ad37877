// The version's spellings, and the JSON spelling anywhere but first: neither
// loads the library for a version, nor asks for a subfolder of that name.
#include <algorithm>

#include "kivmod_case.h"

namespace {

const SimDescriptor kImage = {{18, 2, 3, 2, 0}};

class ReservedArguments : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    LibraryBesideKivmod();
    StoreWithImage3();
    Image("D:\\Store\\Packages\\version", kImage);
    Image("D:\\Store\\Packages\\json", kImage);
  }
};

// The banner's two lines, or the version alone as JSON, and 0; the library
// is never loaded, which the trace would tell.
TEST_P(ReservedArguments, VersionNeverLoadsTheLibrary) {
  const std::map<std::string, std::string> traced = {{"KIVMOD_TRACE", "1"}};
  for (const std::string& version : ReservedSpellings(ReservedArgument::Version)) {
    SCOPED_TRACE(version);
    RunResult plain = Run({version}, traced);
    EXPECT_EQ(AsWritten("Firmware Manager for Qualcomm Modules\r\nVersion " KIVMOD_VERSION
                        ", Date 2009-02-23\r\n"),
              plain.output);
    EXPECT_EQ(0, plain.exitCode);
    EXPECT_TRUE(RecordedCalls().empty());
    RunResult json = Run({"--json", version}, traced);
    EXPECT_EQ("{\"format\": 1, \"version\": \"" KIVMOD_VERSION "\"}\n", json.output);
    EXPECT_EQ(0, json.exitCode);
    EXPECT_TRUE(RecordedCalls().empty());
  }
}

// Without a spelling's dashes or slash, version and json are subfolder names.
TEST_P(ReservedArguments, PlainWordsAreSubfolders) {
  for (const char* name : {"version", "json"}) {
    SCOPED_TRACE(name);
    RunResult run = Run({name});
    EXPECT_EQ(0, run.exitCode);
    std::vector<std::string> calls = RecordedCalls();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(),
                            std::string("UpgradeFirmwareA D:\\Store\\Packages\\") + name));
  }
}

// The JSON spellings count only first; after it, one is no subfolder's name,
// and standard error says why nothing was asked.
TEST_P(ReservedArguments, JsonSpellingAfterTheFirstIsRefused) {
  for (const std::string& json : ReservedSpellings(ReservedArgument::Json)) {
    SCOPED_TRACE(json);
    ExpectErrors({"Kivmod: " + json +
                  " is read only as the first argument, and names no firmware "
                  "folder"});
    RunResult run = Run({"--json", json});
    EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
    EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
    EXPECT_NE(std::string::npos,
              run.output.find("\"reason\": \"reserved-argument\", \"outcome\": \"not-made\"}"))
        << run.output;
  }
}

// Among several arguments, a JSON or version spelling is said to be read
// only where it stands, never advised to be quoted into a folder's path with
// the others; the rest may still be one path in pieces. Still 160, and the
// library is not asked.
TEST_P(ReservedArguments, SpellingAmongSeveralIsToldWhereItIsRead) {
  const std::string json =
      "Kivmod: --json is read only as the first argument, and names no "
      "firmware folder";
  const std::string version =
      "Kivmod: --version is read only alone, or right after --json, and "
      "names no firmware folder";
  struct {
    std::vector<std::string> arguments;
    std::vector<std::string> errors;
  } const cases[] = {
      {{"3", "--json"},
       {"Kivmod: 2 arguments arrived, and Kivmod takes one: \"3\", \"--json\"", json}},
      {{"--version", "--json"},
       {"Kivmod: 2 arguments arrived, and Kivmod takes one: \"--version\", \"--json\"", version,
        json}},
      {{"--json", "3", "--version"},
       {"Kivmod: 2 arguments arrived, and Kivmod takes one: \"3\", \"--version\"", version}},
      {{"D:\\My", "Images\\3", "--json"},
       {"Kivmod: 3 arguments arrived, and Kivmod takes one: \"D:\\My\", \"Images\\3\", "
        "\"--json\"",
        json,
        "Kivmod: a folder path holding spaces must be quoted, as in Kivmod \"D:\\My Images\\3\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ExpectErrors(c.errors);
    RunResult run = Run(c.arguments);
    EXPECT_EQ(ExitCodeFor(STATUS_BAD_ARGUMENTS), run.exitCode);
    EXPECT_FALSE(LibraryAsked("UpgradeFirmwareA"));
  }
}

INSTANTIATE_FOR_LINUX_AND_WINE(ReservedArguments);

}  // namespace
