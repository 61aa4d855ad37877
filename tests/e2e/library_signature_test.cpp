// Which QCWWAN.dll a run loaded, and where it crashed: the library's file
// version and width in the --json document and the trace, and the crash
// line's signature, the module that holds the faulting instruction and the
// offset into it, checked against the library's own file.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "kivmod_case.h"

namespace {

class LibrarySignature : public KivmodCase {
 protected:
  void SetUp() override {
    KivmodCase::SetUp();
    NoCoreDumps();
  }
  // The library's file as the document names it, escaped as JSON escapes it.
  std::string LibraryFileInJson() const {
    std::string escaped;
    for (char c : ShownBesideKivmod("QCWWAN.dll")) {
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    return "\"" + escaped + "\"";
  }
  // The one line of the run's standard error that matches `pattern`, or "".
  static std::smatch OnlyLineMatching(const std::string& errors, const std::regex& pattern,
                                      std::string* line) {
    std::smatch match;
    size_t found = 0;
    for (size_t start = 0; start < errors.size();) {
      size_t end = errors.find('\n', start);
      if (end == std::string::npos) end = errors.size();
      std::string candidate = errors.substr(start, end - start);
      if (!candidate.empty() && candidate.back() == '\r') candidate.pop_back();
      std::smatch m;
      if (std::regex_match(candidate, m, pattern)) {
        ++found;
        *line = candidate;
      }
      start = end + 1;
    }
    EXPECT_EQ(1u, found) << errors;
    if (found == 1) std::regex_match(*line, match, pattern);
    return match;
  }
};

// The library's identity, which needs no fault; and its faults, which run
// in the suites of the library's faults (qemu's emulation of 32-bit Wine
// delivers none faithfully, and there they skip).
class LibraryIdentity : public LibrarySignature {};
class LibraryFaultsSignature : public LibrarySignature {};
class WindowsLibraryFaultsSignature : public LibrarySignature {};

// Little-endian fields of a file's bytes.
uint64_t Field(const std::string& bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i > 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i - 1));
  }
  return value;
}

struct CodeRange {
  uint64_t start, end;
};

// Where the library's code lies, counted from its base as the crash line
// counts an offset: the .text section of a PE image (its relative
// address) or of an ELF object (its virtual address).
CodeRange CodeOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.compare(0, 2, "MZ") == 0) {
    size_t headers = Field(bytes, 0x3C, 4);
    size_t sections = Field(bytes, headers + 6, 2);
    size_t table = headers + 24 + Field(bytes, headers + 20, 2);
    for (size_t i = 0; i < sections; ++i) {
      size_t at = table + 40 * i;
      if (bytes.compare(at, 6, ".text\0", 6) != 0) continue;
      uint64_t start = Field(bytes, at + 12, 4);
      return {start, start + Field(bytes, at + 8, 4)};
    }
  } else if (bytes.compare(0, 4,
                           "\x7f"
                           "ELF") == 0 &&
             bytes.at(4) == 2) {
    size_t table = Field(bytes, 0x28, 8);
    size_t entry = Field(bytes, 0x3A, 2), count = Field(bytes, 0x3C, 2);
    size_t names = Field(bytes, table + entry * Field(bytes, 0x3E, 2) + 24, 8);
    for (size_t i = 0; i < count; ++i) {
      size_t at = table + entry * i;
      if (bytes.compare(names + Field(bytes, at, 4), 6, ".text\0", 6) != 0) continue;
      uint64_t start = Field(bytes, at + 16, 8);
      return {start, start + Field(bytes, at + 32, 8)};
    }
  }
  ADD_FAILURE() << "no .text section in " << file;
  return {0, 0};
}

// The document, the trace and the text output of the same library with a
// version resource, with a damaged one and with none. Standard output's
// text is the same for each: the version is no part of it.
TEST_P(LibraryIdentity, VersionAndWidthInTheDocumentAndTheTrace) {
  const bool wine = GetParam().underWine;
  const std::string bits = std::to_string(GetParam().bits);
  const struct {
    LibraryVariant variant;
    const char* version;   // as the document gives it
    const char* resource;  // version_resource
    const char* traced;    // after "= " in the trace
  } cases[] = {
      {LibraryVariant::Versioned, wine ? "\"1.0.7.12\"" : "null",
       wine ? "found" : "not-on-this-system",
       wine ? "1.0.7.12" : "none (the system's libraries carry no version resource)"},
      {LibraryVariant::DamagedVersion, "null", wine ? "damaged" : "not-on-this-system",
       wine ? "none (damaged version resource)"
            : "none (the system's libraries carry no version resource)"},
      {LibraryVariant::Complete, "null", wine ? "missing" : "not-on-this-system",
       wine ? "none (no version resource)"
            : "none (the system's libraries carry no version resource)"},
  };
  std::string text;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    LibraryBesideKivmod(c.variant);
    StoreWithImage3();
    RunResult textRun = Run({"3"});
    if (text.empty()) text = textRun.output;
    EXPECT_EQ(text, textRun.output);

    RunResult json = Run({"--json", "3"});
    const std::string line = "\n  \"library\": {\"status\": 0, \"path\": " + LibraryFileInJson() +
                             ", \"version\": " + c.version + ", \"version_resource\": \"" +
                             c.resource + "\", \"bits\": " + bits + "},\n";
    EXPECT_NE(std::string::npos, json.output.find(line)) << line << "in\n" << json.output;

    RunResult traced = RunWithAnyErrors({"3"}, {{"KIVMOD_TRACE", "1"}});
    const std::string versionLine = "Kivmod: trace: version of " + ShownBesideKivmod("QCWWAN.dll") +
                                    " = " + c.traced + ", " + bits + "-bit";
    size_t told = 0;
    for (size_t at = traced.errors.find(versionLine); at != std::string::npos;
         at = traced.errors.find(versionLine, at + 1)) {
      ++told;
    }
    EXPECT_EQ(2u, told) << "once for each of the run's two loads:\n" << traced.errors;
  }
}

// A crash in the library names it with its version, and an offset that
// lies in its code; a fault in a C runtime the library called (its memset,
// writing past what it was lent) names the runtime, and never the
// library's version, which is not the runtime's.
TEST_P(LibraryFaultsSignature, CrashNamesTheModuleAndTheOffset) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  const bool wine = GetParam().underWine;
  LibraryBesideKivmod(LibraryVariant::Versioned);
  StoreWithImage3({{"fault_in", "GetImageInfoA"}, {"fault", "null_write"}});
  RunResult crash = RunWithAnyErrors({"3"});
  const std::regex inLibrary(std::string("Kivmod: QCWWAN\\.dll") + (wine ? " 1\\.0\\.7\\.12" : "") +
                             " crashed in GetImageInfoA \\(access violation writing 0x00000000 "
                             "at QCWWAN\\.dll\\+0x([0-9a-f]+)\\)");
  std::string line;
  std::smatch match = OnlyLineMatching(crash.errors, inLibrary, &line);
  if (!match.empty()) {
    uint64_t offset = std::stoull(match[1].str(), nullptr, 16);
    CodeRange code = CodeOf(caseDir_ + "/bin/QCWWAN.dll");
    EXPECT_TRUE(offset >= code.start && offset < code.end)
        << line << ": the library's code is at 0x" << std::hex << code.start << " to 0x"
        << code.end;
  }

  StoreWithImage3({{"fault_in", "GetImageInfoA"}, {"fault", "overrun"}, {"fault_amount", "64"}});
  RunResult overrun = RunWithAnyErrors({"3"});
  const std::regex inRuntime(
      "Kivmod: QCWWAN\\.dll wrote past the 410 bytes it was lent in GetImageInfoA \\(at "
      "([^ +]+)\\+0x[0-9a-f]+\\)");
  match = OnlyLineMatching(overrun.errors, inRuntime, &line);
  if (!match.empty()) {
    const std::string runtime = match[1].str();
    EXPECT_TRUE(wine ? strcasecmp(runtime.c_str(), "msvcrt.dll") == 0
                     : runtime.compare(0, 5, "libc.") == 0)
        << line;
  }
}

// An exception the library raises through the system (as Microsoft's C++
// runtime raises one) faults in the system's own DLL, which the line names.
TEST_P(WindowsLibraryFaultsSignature, ExceptionRaisedThroughTheSystemNamesItsModule) {
  if (Emulated32Bit()) {
    GTEST_SKIP() << "qemu-i386 delivers no processor fault faithfully to 32-bit Wine";
  }
  LibraryBesideKivmod(LibraryVariant::Versioned);
  StoreWithImage3({{"fault_in", "GetImageInfoA"}, {"fault", "msvc_exception"}});
  RunResult run = RunWithAnyErrors({"3"});
  std::string line;
  std::smatch match = OnlyLineMatching(
      run.errors,
      std::regex("Kivmod: QCWWAN\\.dll crashed in GetImageInfoA \\(C\\+\\+ exception 0xE06D7363 "
                 "at ([^ +]+)\\+0x[0-9a-f]+\\)"),
      &line);
  if (!match.empty()) {
    EXPECT_EQ(0, strcasecmp(match[1].str().c_str(), "kernelbase.dll")) << line;
  }
}

}  // namespace

INSTANTIATE_FOR_LINUX_AND_WINE(LibraryIdentity);
INSTANTIATE_FOR_LINUX_AND_WINE(LibraryFaultsSignature);
INSTANTIATE_FOR_WINE(WindowsLibraryFaultsSignature);
