// What Kivmod prints, as the cases expect it: its messages with their own
// CR LF, and the check of a listing whose entries come in any order.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "kivmod_case.h"

// The version is the one CMake takes from the banner itself.
const char* const kBanner =
    "Firmware Manager for Qualcomm Modules\r\nVersion " KIVMOD_VERSION ", Date 2009-02-23\r\n\r\n";
const char* const kModuleNotAnswering = "WWAN module is not answering at present.\r\n";
const char* const kLibraryNotAnswering = "Sorry, QCWWAN.dll is not answering also.\r\n";
const char* const kNoMagazine = "\r\nNo firmware magazine availabe.\r\n\r\n";
const char* const kNoSubfolders = "    No subfolders available.\r\n";
const char* const kNoValidFirmware = "no valid firmware files in this subfolder\r\n";

std::string AsWritten(const std::string& messages) {
  std::string written;
  for (char c : messages) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}

std::string Descriptor(uint32_t id, uint32_t tech, uint32_t carrier, uint32_t region,
                       uint32_t gps) {
  std::ostringstream line;
  line << "ID=" << id << " Tech=" << tech << " Carr=" << carrier << " Rgn=" << region
       << " GPS=" << gps << "\r\n";
  return line.str();
}

std::string LoadedFirmware(const std::string& descriptor) {
  return "Firmware currently loaded in WWAN module\r\n    " + descriptor;
}

std::string SubfoldersAt(const std::string& store) {
  return "\r\nFirmware subfolders at " + store + "\r\n";
}

std::string Entry(const std::string& name, const std::string& holds) {
  return (name.size() < 2 ? " " : "") + name + "  " + holds;
}

std::string Initiated(const std::string& path) {
  return "\r\nFirmware upgrade initiated from path:\r\n" + path +
         "\r\nFirmware will be loaded at next device reset.\r\n"
         "\r\nPlease ensure not to remove this firmware files\r\n"
         "since the device will not operate afterwards.\r\n";
}

std::string Refused(uint32_t status, const std::string& path) {
  return "\r\nError " + std::to_string(status) + " in upgrading firmware from path:\r\n" + path +
         "\r\n\r\nPlease ensure that this folder contains the \r\n"
         "proper firmware files (amss.mbn and apps.mbn).\r\n";
}

std::string Usage(bool subfoldersListed) {
  return std::string("\r\nTo load a firmware, please call Kivmod\r\nfollowed by the ") +
         (subfoldersListed
              ? "name of one of the\r\nsubfolders listed above (left column)\r\nor by the "
              : "") +
         "full path name of a perament\r\nfolder which contains the firmware files\r\n"
         "(amss.mbn and apps.mbn).\r\n";
}

const char* const kDefaultPackagesMissing =
    "Kivmod: the folder C:\\QCWWAN\\Store\\Packages does not exist, so there is no image to list";

std::string DefaultStoreAndUsage(void) {
  return SubfoldersAt("C:\\QCWWAN\\Store") + kNoSubfolders + Usage(false);
}

std::string LibraryUnavailable(void) {
  return AsWritten(std::string(kBanner) + kModuleNotAnswering + kLibraryNotAnswering);
}

std::vector<std::string> TracedCall(const std::string& calling, const std::string& result) {
  return {"Kivmod: trace: calling " + calling, "Kivmod: trace: " + result};
}

std::vector<std::string> TracedLoad(const std::string& file, const std::string& loaded) {
  const std::string call = "LoadLibraryExA(\"" + file +
                           "\", LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)";
  return TracedCall(call, call + " = " + loaded);
}

std::vector<std::string> TracedUnload(const std::string& file) {
  return TracedCall("FreeLibrary(" + file + ")", "FreeLibrary(" + file + ")");
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

void ExpectListing(const std::string& output, const std::string& head,
                   std::vector<std::string> entries, const std::string& tail) {
  std::string writtenHead = AsWritten(head), writtenTail = AsWritten(tail);
  ASSERT_GE(output.size(), writtenHead.size() + writtenTail.size()) << output;
  EXPECT_EQ(writtenHead, output.substr(0, writtenHead.size()));
  EXPECT_EQ(writtenTail, output.substr(output.size() - writtenTail.size()));
  std::string middle =
      output.substr(writtenHead.size(), output.size() - writtenHead.size() - writtenTail.size());
  std::vector<std::string> lines;
  for (size_t start = 0; start < middle.size();) {
    size_t end = middle.find("\r\r\n", start);
    end = end == std::string::npos ? middle.size() : end + 3;
    lines.push_back(middle.substr(start, end - start));
    start = end;
  }
  for (std::string& entry : entries) entry = AsWritten(entry);
  std::sort(lines.begin(), lines.end());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, lines);
}

std::string AsWineDrawsIt(const std::string& terminal) {
  std::string drawn;
  for (size_t i = 0; i < terminal.size(); ++i) {
    if (terminal.compare(i, 6, "\x1b[?25l") == 0 || terminal.compare(i, 6, "\x1b[?25h") == 0) {
      i += 5;
    } else if (terminal.compare(i, 5, "\x1b[K\x1b[") == 0) {
      size_t end = i + 5;
      size_t spaces = 0;
      while (end < terminal.size() && isdigit(static_cast<unsigned char>(terminal[end]))) {
        spaces = spaces * 10 + static_cast<size_t>(terminal[end++] - '0');
      }
      if (end < terminal.size() && terminal[end] == 'C') {
        drawn.append(spaces, ' ');
        i = end;
      } else {
        drawn += terminal[i];
      }
    } else {
      drawn += terminal[i];
    }
  }
  return drawn;
}

std::vector<std::string> ReservedSpellings(ReservedArgument meaning) {
  std::vector<std::string> spellings;
  for (size_t i = 0; i < RESERVED_SPELLING_COUNT; ++i) {
    if (RESERVED_SPELLINGS[i].meaning != meaning) continue;
    std::string spelling = RESERVED_SPELLINGS[i].spelling;
    spellings.push_back(spelling);
    for (char& c : spelling) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (spelling != spellings.back()) spellings.push_back(spelling);
  }
  return spellings;
}

std::vector<std::string> KivmodCase::TracedLoad(const std::string& file,
                                                const std::string& loaded) const {
  std::vector<std::string> lines = ::TracedLoad(file, loaded);
  if (loaded == "NULL") return lines;
  lines.push_back("Kivmod: trace: version of " + loaded + " = " +
                  (GetParam().underWine
                       ? "none (no version resource)"
                       : "none (the system's libraries carry no version resource)") +
                  ", " + std::to_string(GetParam().bits) + "-bit");
  return lines;
}
