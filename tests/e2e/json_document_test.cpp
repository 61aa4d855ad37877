// Kivmod --json: the whole run as one JSON document, read back by a JSON
// parser, field by field. Each document comes from the same run as the text
// one, which must end with the same status, say the same on standard error
// and ask the library the same calls in the same order.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "kivmod_case.h"

namespace {

namespace fs = std::filesystem;

// Keeps the fields in their order, which the comparison holds to.
using Json = nlohmann::ordered_json;

const char* const kStore = "D:\\Store";

Json Firmware(uint32_t id, uint32_t technology, uint32_t carrier, uint32_t region, uint32_t gps) {
  return {{"id", id},
          {"technology", technology},
          {"carrier", carrier},
          {"region", region},
          {"gps", gps}};
}
const Json kLoadedFirmware = Firmware(5, 1, 0, 0, 1);
const Json kImage3 = {{"name", "3"}, {"status", 0}, {"firmware", Firmware(18, 2, 3, 2, 0)}};

Json Request(const Json& argument, const Json& path, uint32_t status, const char* outcome) {
  return {{"argument", argument}, {"path", path}, {"status", status}, {"outcome", outcome}};
}
// A request Kivmod did not make, and the word for why.
Json NotMade(const Json& argument, const Json& path, uint32_t status, const char* reason) {
  return {{"argument", argument},
          {"path", path},
          {"status", status},
          {"reason", reason},
          {"outcome", "not-made"}};
}
const Json kDevice = {{"status", 0}, {"id", "SIM-0123456789"}};

class JsonDocument : public KivmodCase {
 protected:
  // Runs Kivmod with --json before `arguments`, and the same run without
  // it; checks what the two share and the document's layout, and returns the
  // document parsed (null when it is no JSON).
  Json RunJson(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}) {
    RunResult text = RunWithAnyErrors(arguments, environment);
    std::vector<std::string> textCalls = RecordedCalls();
    std::vector<std::string> withJson = {"--json"};
    withJson.insert(withJson.end(), arguments.begin(), arguments.end());
    expectedErrors_ = WithCrashAddressesHidden(text.errors);
    RunResult run = Run(withJson, environment);
    expectedErrors_.clear();
    EXPECT_EQ(text.exitCode, run.exitCode);
    EXPECT_EQ(textCalls, RecordedCalls());
    output_ = run.output;
    Json document = Json::parse(run.output, nullptr, false);
    if (document.is_discarded()) {
      ADD_FAILURE() << "no JSON document:\n" << run.output;
      return Json();
    }
    ExpectLayout(run.output, document);
    if (document.contains("status")) {
      EXPECT_EQ(ExitCodeFor(document["status"].get<uint32_t>()), run.exitCode);
    }
    return document;
  }

  // A field to a line, an image to a line, and LF alone at every line's end,
  // so that no line of the document can be taken for another.
  static void ExpectLayout(const std::string& output, const Json& document) {
    EXPECT_EQ(std::string::npos, output.find('\r')) << output;
    const std::string opening = "{\n  \"format\": 1,\n  \"version\": ";
    EXPECT_EQ(opening, output.substr(0, opening.size())) << output;
    for (const char* field : {"library", "loaded", "device", "store", "request", "status"}) {
      EXPECT_NE(std::string::npos, output.find("\n  \"" + std::string(field) + "\": "))
          << field << " on a line of its own in\n"
          << output;
    }
    size_t images = 0;
    for (size_t at = output.find("\n    {\"name\": "); at != std::string::npos;
         at = output.find("\n    {\"name\": ", at + 1)) {
      ++images;
    }
    const Json& store = document["store"];
    EXPECT_EQ(store.is_null() ? 0 : store["images"].size(), images) << output;
    EXPECT_EQ("\n}\n", output.substr(output.size() - std::min<size_t>(output.size(), 3)));
  }

  std::string LibraryFile() const { return ShownBesideKivmod("QCWWAN.dll"); }
  // The library object of a run that loaded the simulated library, which
  // carries no version resource, with its status.
  Json LoadedLibrary(uint32_t status) const {
    return {{"status", status},
            {"path", LibraryFile()},
            {"version", nullptr},
            {"version_resource", GetParam().underWine ? "missing" : "not-on-this-system"},
            {"bits", GetParam().bits}};
  }

  std::string output_;
};

// The layout itself, byte for byte, for a request made.
TEST_P(JsonDocument, RequestMadeIsThisDocument) {
  LibraryBesideKivmod();
  StoreWithImage3();
  Json document = RunJson({"3"});
  EXPECT_EQ(
      "{\n"
      "  \"format\": 1,\n"
      "  \"version\": \"" KIVMOD_VERSION
      "\",\n"
      "  \"library\": {\"status\": 0, \"path\": " +
          Json(LibraryFile()).dump() + ", \"version\": null, \"version_resource\": " +
          (GetParam().underWine ? "\"missing\"" : "\"not-on-this-system\"") +
          ", \"bits\": " + std::to_string(GetParam().bits) +
          "},\n"
          "  \"loaded\": {\"status\": 0, \"firmware\": {\"id\": 5, \"technology\": 1, "
          "\"carrier\": 0, \"region\": 0, \"gps\": 1}},\n"
          "  \"device\": {\"status\": 0, \"id\": \"SIM-0123456789\"},\n"
          "  \"store\": {\"status\": 0, \"path\": \"D:\\\\Store\", \"packages\": \"listed\", "
          "\"images\": [\n"
          "    {\"name\": \"3\", \"status\": 0, \"firmware\": {\"id\": 18, \"technology\": 2, "
          "\"carrier\": 3, \"region\": 2, \"gps\": 0}}\n"
          "  ]},\n"
          "  \"request\": {\"argument\": \"3\", \"path\": \"D:\\\\Store\\\\Packages\\\\3\", "
          "\"status\": 0, \"outcome\": \"initiated\"},\n"
          "  \"status\": 0\n"
          "}\n",
      output_);
}

// Each outcome a script tells apart, whatever the status says: a refusal
// with 999 against a library missing (999 too), a failed query, no store.
TEST_P(JsonDocument, OutcomesFieldByField) {
  const Json storeWith3 = {
      {"status", 0}, {"path", kStore}, {"packages", "listed"}, {"images", {kImage3}}};
  struct Case {
    const char* what;
    bool library;
    std::map<std::string, std::string> settings;  // on top of a store holding 3
    std::vector<std::string> arguments;
    Json library_, loaded, store, request;
    uint32_t status;
  };
  const Json loaded = {{"status", 0}, {"firmware", kLoadedFirmware}};
  const std::vector<Case> cases = {
      {"a plain run", true, {}, {}, {}, loaded, storeWith3, nullptr, 0},
      {"a request initiated",
       true,
       {},
       {"3"},
       {},
       loaded,
       storeWith3,
       Request("3", "D:\\Store\\Packages\\3", 0, "initiated"),
       0},
      {"the library refuses with 999",
       true,
       {{"upgrade_status", "999"}},
       {"3"},
       {},
       loaded,
       storeWith3,
       Request("3", "D:\\Store\\Packages\\3", 999, "refused"),
       999},
      {"no library",
       false,
       {},
       {"3"},
       {{"status", 999},
        {"path", nullptr},
        {"version", nullptr},
        {"version_resource", nullptr},
        {"bits", nullptr}},
       {{"status", 999}, {"firmware", nullptr}},
       nullptr,
       Request("3", nullptr, 999, "no-library"),
       999},
      {"the connect fails",
       true,
       {{"connect_status", "7"}},
       {},
       {{"status", 7}, {"path", "(library)"}},
       {{"status", 7}, {"firmware", nullptr}},
       storeWith3,
       nullptr,
       0},
      {"the firmware query fails",
       true,
       {{"firmware_status", "9"}},
       {},
       {},
       {{"status", 9}, {"firmware", nullptr}},
       storeWith3,
       nullptr,
       0},
      {"no store",
       true,
       {{"store", ""}},
       {"/?"},
       {},
       loaded,
       {{"status", SIM_STATUS_NO_STORE},
        {"path", nullptr},
        {"packages", nullptr},
        {"images", Json::array()}},
       nullptr,
       SIM_STATUS_NO_STORE},
      {"two images",
       true,
       {},
       {"3", "4"},
       {},
       loaded,
       storeWith3,
       {{"argument", nullptr},
        {"arguments", {"3", "4"}},
        {"path", nullptr},
        {"status", 160},
        {"reason", "several-arguments"},
        {"outcome", "not-made"}},
       160},
      {"a name leading out of the store",
       true,
       {},
       {".."},
       {},
       loaded,
       storeWith3,
       NotMade("..", "D:\\Store\\Packages\\..", 160, "outside-the-store"),
       160},
      {"an empty argument",
       true,
       {},
       {""},
       {},
       loaded,
       storeWith3,
       NotMade("", nullptr, 160, "empty-argument"),
       160},
      {"a name too long",
       true,
       {},
       {std::string(400, 'n')},
       {},
       loaded,
       storeWith3,
       NotMade(std::string(400, 'n'), "D:\\Store\\Packages\\" + std::string(400, 'n'), 206,
               "too-long"),
       206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.library) {
      LibraryBesideKivmod();
    } else {
      fs::remove(caseDir_ + "/bin/QCWWAN.dll");
    }
    StoreWithImage3(c.settings);
    Json library = c.library_.is_null() ? LoadedLibrary(0) : c.library_;
    if (library["path"] == "(library)") library = LoadedLibrary(library["status"]);
    // The device is asked for as the connected binding is released.
    Json device = library["status"] == 0 ? kDevice : Json();
    Json expected = {{"format", 1},          {"version", KIVMOD_VERSION}, {"library", library},
                     {"loaded", c.loaded},   {"device", device},          {"store", c.store},
                     {"request", c.request}, {"status", c.status}};
    EXPECT_EQ(expected.dump(2), RunJson(c.arguments).dump(2));
  }
}

// A library that crashes ends the run as it ends a text run, and the
// document stops where the run did: what was written so far, never a
// document that parses.
TEST_P(JsonDocument, CrashLeavesTheDocumentCutShort) {
  LibraryBesideKivmod();
  StoreWithImage3({{"fault_in", "GetImageInfoA"}});
  RunResult text = RunWithAnyErrors({"3"});
  expectedErrors_ = WithCrashAddressesHidden(text.errors);
  RunResult run = Run({"--json", "3"});
  expectedErrors_.clear();
  EXPECT_EQ(text.exitCode, run.exitCode);
  EXPECT_TRUE(Json::parse(run.output, nullptr, false).is_discarded()) << run.output;
  const std::string cut =
      "\n  \"store\": {\"status\": 0, \"path\": \"D:\\\\Store\", \"packages\": \"listed\", "
      "\"images\": [";
  ASSERT_GE(run.output.size(), cut.size()) << run.output;
  EXPECT_EQ(cut, run.output.substr(run.output.size() - cut.size()));
}

// A store whose Packages folder is missing, or read and empty: both list no
// image, as they always have, and the document tells which it was.
TEST_P(JsonDocument, PackagesFolderMissingOrEmpty) {
  LibraryBesideKivmod();
  Module({{"store", kStore}});
  Folder(kStore);
  Json missing = RunJson({});
  EXPECT_EQ("missing", missing["store"]["packages"]) << output_;
  EXPECT_EQ(Json::array(), missing["store"]["images"]);
  Folder("D:\\Store\\Packages\\.cache");  // never listed
  Json empty = RunJson({});
  EXPECT_EQ("listed", empty["store"]["packages"]) << output_;
  EXPECT_EQ(Json::array(), empty["store"]["images"]);
}

// One its user may not read: "unreadable", with the system's reason on
// standard error, and the same exit status.
TEST_P(JsonDocument, PackagesFolderUnreadable) {
  LibraryBesideKivmod();
  StoreWithImage3();
  std::string packages = NativePath("D:\\Store\\Packages");
  fs::permissions(packages, fs::perms::none);
  ExpectErrors({"Kivmod: the folder D:\\Store\\Packages cannot be read: error 5: " +
                std::string(GetParam().underWine ? "Access denied." : "Permission denied")});
  std::string whyNot;
  RunResult run = RunWithoutPrivileges({"--json"}, &whyNot);
  fs::permissions(packages, fs::perms::owner_all);
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  EXPECT_EQ(0, run.exitCode);
  Json document = Json::parse(run.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << run.output;
  EXPECT_EQ(
      (Json{
          {"status", 0}, {"path", kStore}, {"packages", "unreadable"}, {"images", Json::array()}}),
      document["store"]);
}

// The connected device's identifier is text like any other, escaped; one
// the library cannot give (too long for the 400 bytes it is lent) leaves
// its status and no identifier.
TEST_P(JsonDocument, DeviceIdentifierAndItsStatus) {
  LibraryBesideKivmod();
  const std::string id = "SIM \"7\" C:\\x\ttab \x1b[2J";
  StoreWithImage3({{"device_id", id}});
  EXPECT_EQ((Json{{"status", 0}, {"id", id}}), RunJson({})["device"]) << output_;
  EXPECT_NE(std::string::npos, output_.find("\"SIM \\\"7\\\" C:\\\\x\\ttab \\u001b[2J\""))
      << output_;
  StoreWithImage3({{"device_id", std::string(400, 'd')}});
  EXPECT_EQ((Json{{"status", SIM_STATUS_BAD_ARGUMENT}, {"id", nullptr}}), RunJson({})["device"])
      << output_;
}

INSTANTIATE_FOR_LINUX_AND_WINE(JsonDocument);

// Names as text, whatever they hold: no quote, backslash or control
// character ends a string or a line, and a byte that is not UTF-8 is U+FFFD.
// Linux names may hold all of them; Windows names none.
class JsonNamesOnLinux : public JsonDocument {};

TEST_P(JsonNamesOnLinux, NamesCannotForgeAField) {
  LibraryBesideKivmod();
  const std::vector<std::string> names = {"a\"b",       "back\\slash", "tab\there", "line\nbreak",
                                          "esc\x1b[2J", "del\x7f",     "café",      "bad\xff"};
  Module({{"store", kStore}});
  for (const std::string& name : names) {
    fs::create_directories(NativePath(std::string(kStore) + "\\Packages") + "/" + name);
  }
  Json document = RunJson({"a\"b"});
  std::vector<std::string> listed;
  for (const Json& image : document["store"]["images"]) listed.push_back(image["name"]);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = names;
  expected.back() = "bad\xef\xbf\xbd";
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, listed) << output_;
  EXPECT_EQ(Request("a\"b", "D:\\Store\\Packages\\a\"b", SIM_STATUS_INVALID_IMAGE, "refused"),
            document["request"]);
}

INSTANTIATE_FOR_LINUX(JsonNamesOnLinux);

// Under Wine, in code page 1252: a name the code page holds is asked for as
// it is; one it lacks by its short name, which the document adds as
// "asked_as", while the name stays the folder's own.
class JsonNamesUnderWine : public JsonDocument {};

TEST_P(JsonNamesUnderWine, NamesOutsideTheCodePageKeepTheirCharacters) {
  LibraryBesideKivmod();
  Module({{"store", "D:\\S"}});
  Image("D:\\S\\Packages\\café", SimDescriptor{{31, 1, 0, 0, 1}});
  const std::string lodz = "Łódź";
  Image("D:\\S\\Packages\\" + lodz, SimDescriptor{{40, 1, 0, 0, 1}});
  Json document = RunJson({lodz}, InCodePage(1252));
  std::map<std::string, Json> images;
  for (const Json& image : document["store"]["images"]) images[image["name"]] = image;
  ASSERT_EQ(2u, images.size()) << output_;
  EXPECT_EQ(Json({{"name", "café"}, {"status", 0}, {"firmware", Firmware(31, 1, 0, 0, 1)}}),
            images["café"]);
  const Json& unheld = images[lodz];
  EXPECT_NE(std::string::npos, unheld.value("asked_as", "").find('~')) << output_;
  EXPECT_EQ(Firmware(40, 1, 0, 0, 1), unheld["firmware"]);
  const Json& request = document["request"];
  EXPECT_EQ(lodz, request["argument"]);
  EXPECT_EQ("D:\\S\\Packages\\" + lodz, request["path"]);
  std::string askedAs = request.value("asked_as", "");
  EXPECT_EQ(0u, askedAs.find("D:\\S\\")) << output_;
  EXPECT_NE(std::string::npos, askedAs.find('~')) << output_;
  EXPECT_EQ("initiated", request["outcome"]);
}

// On a console the document goes as UTF-16, so the terminal shows the
// folder's own name whatever the code page.
TEST_P(JsonNamesUnderWine, ConsoleShowsTheNamesAsTheFolderHoldsThem) {
  LibraryBesideKivmod();
  Module({{"store", "D:\\S"}});
  Image("D:\\S\\Packages\\Łódź", SimDescriptor{{40, 1, 0, 0, 1}});
  RunResult run = RunOnTerminal({"--json"}, InCodePage(1252));
  EXPECT_EQ(0, run.exitCode);
  std::string drawn = AsWineDrawsIt(run.output);
  EXPECT_NE(std::string::npos, drawn.find("{\"name\": \"Łódź\", \"asked_as\": ")) << drawn;
}

// Names Kivmod refuses itself, each with its word: a device's name, which
// has no short name, and names of folders that are not there, which have
// none either.
TEST_P(JsonNamesUnderWine, RefusedNamesSayWhy) {
  LibraryBesideKivmod();
  Module({{"store", "D:\\S"}});
  Image("D:\\S\\Packages\\NUL", SimDescriptor{{40, 1, 0, 0, 1}});
  struct {
    const char* argument;
    const char* reason;
  } const cases[] = {
      {"NUL", "changed-by-path"},
      {"9.", "no-such-folder"},
      {"Łódź-2", "no-such-folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    Json request = RunJson({c.argument}, InCodePage(1252))["request"];
    EXPECT_EQ("not-made", request["outcome"]) << output_;
    EXPECT_EQ(c.reason, request["reason"]) << output_;
    EXPECT_EQ(160, request["status"]);
  }
}

INSTANTIATE_FOR_WINE(JsonNamesUnderWine);

}  // namespace
