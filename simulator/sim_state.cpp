// The settings of the simulated module and the strict reading of its state
// file: whatever the file holds is either a whole, valid state or an error
// that names its line. Nothing falls back to a default.
#include "sim_state.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>

// Where a member of SimModule lies, with its type, so that each kind's
// maker below takes only a member of its kind's type.
template <typename Value>
struct MemberAt {
  // The byte offset of the member, from offsetof. The type parameter carries the member's type, so
  // a MemberAt<bool> cannot be passed where MemberAt<unsigned> is taken, and a setting given the
  // wrong kind of member does not compile.
  size_t offset;
};
// Pairs a member's declared type with its offset. For example, SIM_MEMBER(attached) is a
// MemberAt<bool>, which only Flag accepts.
#define SIM_MEMBER(member) \
  MemberAt<decltype(SimModule::member)> { offsetof(SimModule, member) }

// The table's entries, one maker for each kind of setting, as git's OPT_*
// macros: each names the member of SimModule the value goes to.
static constexpr SimSetting Flag(const char* key, const char* defaultValue, const char* meaning,
                                 MemberAt<bool> member) {
  // Only a choice has words, so every other maker leaves words null; ParseValue and SimSettingText
  // read words only for the Choice kind.
  return {key, defaultValue, meaning, SimSettingKind::Flag, member.offset, nullptr};
}
static constexpr SimSetting Status(const char* key, const char* defaultValue, const char* meaning,
                                   MemberAt<SimStatus> member) {
  return {key, defaultValue, meaning, SimSettingKind::Status, member.offset, nullptr};
}
static constexpr SimSetting Descriptor(const char* key, const char* defaultValue,
                                       const char* meaning, MemberAt<SimFirmware> member) {
  return {key, defaultValue, meaning, SimSettingKind::Descriptor, member.offset, nullptr};
}
static constexpr SimSetting Text(const char* key, const char* defaultValue, const char* meaning,
                                 MemberAt<std::string> member) {
  return {key, defaultValue, meaning, SimSettingKind::Text, member.offset, nullptr};
}
static constexpr SimSetting Choice(const char* key, const char* defaultValue, const char* meaning,
                                   MemberAt<unsigned> member, const char* const* words) {
  // words must end in nullptr, because ParseChoice walks it until it meets a null entry.
  return {key, defaultValue, meaning, SimSettingKind::Choice, member.offset, words};
}

// Each choice's words, ended by nullptr, made from the list its enum is made from.
static const char* const imageSources[] = {SIM_IMAGE_SOURCES(SIM_CHOICE_WORD) nullptr};
// Made from the same list as SimLentPaths, so word i is the word of enum value i.
static const char* const lentPathWords[] = {SIM_LENT_PATHS(SIM_CHOICE_WORD) nullptr};
// The fixed places take their words from SIM_CHOICE_WORD, while each entry point's word is its
// export's name, in the same order as the SimFaultPlace enum.
static const char* const faultPlaces[] = {
    SIM_FAULT_PLACES(SIM_CHOICE_WORD, SIM_FAULT_IN_ENTRY_WORD) nullptr};
static const char* const faultWords[] = {SIM_FAULTS(SIM_FAULT_WORD) nullptr};

// Counts the words without the closing nullptr. For example, {"kept", "split", "filled", nullptr}
// has Count 4 and gives 3.
template <size_t Count>
constexpr size_t WordCount(const char* const (&)[Count]) {
  return Count - 1;
}
// The enum and the words come from one list, so each assert checks that the word array and the
// enum's _COUNT agree in size.
static_assert(WordCount(imageSources) == SIM_IMAGE_SOURCES_COUNT, "a word for each image source");
static_assert(WordCount(lentPathWords) == SIM_LENT_PATHS_COUNT, "a word for each lent_paths");
static_assert(WordCount(faultPlaces) == SIM_FAULT_PLACES_COUNT, "a word for each fault place");
static_assert(WordCount(faultWords) == SIM_FAULTS_COUNT, "a word for each fault");

// In the order 'qcwwan-sim settings' lists them; the file holds them in the order of their keys.
const SimSetting simSettings[] = {
    Flag("attached", "1", "1: a module is attached; 0: none", SIM_MEMBER(attached)),
    Text("device_id", "SIM-0123456789", "identifier the module reports while connected",
         SIM_MEMBER(deviceId)),
    Status("connect_status", "0", "non-zero: QCWWANConnect fails with this status",
           SIM_MEMBER(connectStatus)),
    Descriptor("firmware", "5 1 0 0 1", "loaded firmware: ID Tech Carr Rgn GPS",
               SIM_MEMBER(firmware)),
    Status("firmware_status", "0",
           "non-zero: GetFirmwareInfo writes the values, then fails with this status",
           SIM_MEMBER(firmwareStatus)),
    Text("store", "C:\\QCWWAN\\Store", "image store folder; empty: the module has none",
         SIM_MEMBER(store)),
    Status("store_status", "0", "non-zero: GetImageStoreA fails with this status",
           SIM_MEMBER(storeStatus)),
    Flag("store_unterminated", "0", "1: GetImageStoreA fills the buffer without a terminator",
         SIM_MEMBER(storeUnterminated)),
    Choice("image_source", "disk",
           "disk: images are read from their folders; names: made up "
           "from the path, without touching the disk",
           SIM_MEMBER(imageSource), imageSources),
    Status("upgrade_status", "0", "non-zero: UpgradeFirmwareA fails with this status",
           SIM_MEMBER(upgradeStatus)),
    Choice("lent_paths", "kept",
           "what GetImageInfoA and UpgradeFirmwareA leave in the path they are given, after "
           "their work: kept: it as it was; split: every backslash turned into a NUL; filled: "
           "all 410 bytes of it overwritten, with no terminator",
           SIM_MEMBER(lentPaths), lentPathWords),
    Flag("image_info_unwritten", "0", "1: GetImageInfoA succeeds without writing its five values",
         SIM_MEMBER(imageInfoUnwritten)),
    Flag("values_64bit", "0",
         "1: GetFirmwareInfo and GetImageInfoA write each of their five values as a 64-bit number",
         SIM_MEMBER(values64Bit)),
    Choice("fault_in", "nowhere",
           "where the library misbehaves as fault says: nowhere; load or unload, while it is "
           "loaded or unloaded; unload_after_upgrade, while it is unloaded after a call of "
           "UpgradeFirmwareA; or an entry point Kivmod calls",
           SIM_MEMBER(faultIn), faultPlaces),
    Status("fault_call", "1",
           "in an entry point, the call that misbehaves, counted from 1 since the library was "
           "loaded; 0: every call",
           SIM_MEMBER(faultCall)),
    Choice("fault", "null_write",
           "null_write, illegal_instruction, abort, exception, stack_overflow: crash so; hang: "
           "sleep fault_amount seconds; exit: exit(fault_amount); overrun: write fault_amount "
           "bytes past the buffer the call was lent (the device id, the store, the path, or after "
           "the five values); abort_other_runtime, exit_other_runtime: abort() or "
           "exit(fault_amount) through a C runtime of the library's own (ucrtbase on Windows); "
           "_exit: _exit(fault_amount), past the C runtime; filter_removed, filter_exits: a "
           "null write after removing the unhandled-exception filter or setting one that "
           "exits with 0 (Windows); thread_abort, thread_null_write: so on a thread of its own, "
           "fault_amount ms after it starts (0: the call waits for it; otherwise every later "
           "call and the unloading do); msvc_exception: "
           "a C++ exception as Microsoft's runtime raises it (Windows); nap: one sleep of "
           "fault_amount ms, not resumed; reset_handlers, own_handler: the system's SIGSEGV and "
           "SIGABRT handlers put back, or one of its own that calls _exit(fault_amount), then a "
           "null write; fork_exit: a child that calls exit(fault_amount); close_stdout, "
           "replace_stdout: descriptor 1 closed or made /dev/null; leak_descriptors: every file "
           "descriptor taken as the call returns; _Exit, quick_exit: as _exit; end_thread: the "
           "calling thread ended, the process left running (the handlers, the fork and the "
           "descriptors: Linux only)",
           SIM_MEMBER(fault), faultWords),
    Status("fault_amount", "0", "the seconds, milliseconds, status or bytes of fault",
           SIM_MEMBER(faultAmount)),
    Status("hang_second_ms", "1000",
           "how many milliseconds each second of a hang lasts, so that a test of long calls "
           "need not wait them out (as Kivmod's KIVMOD_TEST_SECOND_MS)",
           SIM_MEMBER(hangSecondMs)),
    Text("pending", "", "folder of the image to load at the next reset", SIM_MEMBER(pending)),
    Descriptor("pending_firmware", "0 0 0 0 0", "descriptor of the pending image",
               SIM_MEMBER(pendingFirmware)),
};
// ParseSimState uses this to check that every setting appeared in the file.
const size_t simSettingCount = sizeof simSettings / sizeof simSettings[0];

// Overwrites any earlier message and returns false, so a caller can refuse with a single return
// statement.
static bool Refuse(std::string* problem, const std::string& what) {
  *problem = what;
  return false;
}

// An exact, case-sensitive linear search where the first match wins. The pointer it returns lies
// inside simSettings, so ParseLine can subtract the array's start to get the setting's index.
static const SimSetting* FindSetting(const std::string& key) {
  for (const SimSetting& setting : simSettings) {
    if (key == setting.key) return &setting;
  }
  return nullptr;
}

bool ParseSimNumber(const std::string& text, uint32_t* value) {
  // Checking the digits first refuses what strtoull alone would accept, such as leading spaces,
  // "+5", and "-1", which strtoull would wrap around. Leading zeros pass, so "007" gives 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
  // errno catches values too big even for unsigned long long, and the bound catches the rest;
  // "4294967296" is refused.
  if (errno || parsed > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// Takes exactly five numbers separated by runs of spaces, with leading and trailing spaces
// allowed. Only spaces separate numbers, so a tab becomes part of a number and is refused. On
// failure some values may already be overwritten.
bool ParseDescriptor(const std::string& text, SimDescriptor* descriptor) {
  size_t start = 0;
  for (uint32_t& value : descriptor->values) {
    start = text.find_first_not_of(' ', start);
    if (start == std::string::npos) return false;
    size_t end = text.find(' ', start);
    // For the last number, end is npos, so substr takes the rest of the text and start becomes
    // npos.
    if (!ParseSimNumber(text.substr(start, end - start), &value)) return false;
    start = end;
  }
  // Anything other than spaces after the fifth number means a sixth token, so "5 1 0 0 1 9" is
  // refused. Fewer than five numbers fail earlier, at the npos check.
  return start == std::string::npos || text.find_first_not_of(' ', start) == std::string::npos;
}

// Writes the numbers separated by single spaces, without leading zeros: {5,1,0,0,1} gives "5 1 0 0
// 1".
std::string FormatDescriptor(const SimDescriptor& descriptor) {
  std::string text;
  for (uint32_t value : descriptor.values)
    text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

// The parsers of the kinds: each takes a value into its member, or says
// what the setting takes.

static bool ParseFlag(const std::string& value, bool* flag, std::string* takes) {
  // Only exactly "0" or "1" are accepted; "01" or "true" are refused.
  if (value != "0" && value != "1") return Refuse(takes, "takes 0 or 1");
  *flag = value == "1";
  return true;
}

static bool ParseStatus(const std::string& value, SimStatus* status, std::string* takes) {
  if (!ParseSimNumber(value, &status->value))
    return Refuse(takes, "takes a status from 0 to 4294967295");
  // The text is kept as given, so SimSettingText writes back "007" rather than "7".
  status->spelled = value;
  return true;
}

static bool ParseFirmware(const std::string& value, SimFirmware* firmware, std::string* takes) {
  if (!ParseDescriptor(value, &firmware->value))
    return Refuse(takes, "takes five numbers: ID Tech Carr Rgn GPS");
  // As with statuses, the spelling is kept, so extra spaces between numbers survive a round trip
  // through the file.
  firmware->spelled = value;
  return true;
}

// A choice is the number of its word: "takes kept, split or filled" otherwise.
static bool ParseChoice(const std::string& value, const char* const* words, unsigned* choice,
                        std::string* takes) {
  std::string listed;
  // A match stores the word's index as the choice. Without a match, the loop runs over every word
  // and builds the list of accepted words for the message.
  for (unsigned i = 0; words[i]; ++i) {
    if (value == words[i]) {
      *choice = i;
      return true;
    }
    // No separator goes before the first word, ", " goes before a word that has another after it,
    // and " or " goes before the last. For kept, split, filled this gives "kept, split or filled".
    listed += std::string(i == 0 ? "" : words[i + 1] ? ", " : " or ") + words[i];
  }
  return Refuse(takes, "takes " + listed);
}

// Whether the file could hold the value at all, whatever its kind.
static bool Holdable(const std::string& key, const std::string& value, std::string* what) {
  // The string is built with length 3 so that NUL is one of the characters searched for; a plain C
  // string would end at the NUL.
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return Refuse(what, "a value is one line of text, without CR, LF or NUL");
  // The line is KEY, '=' and VALUE, so any value accepted here also fits within the line limit
  // that ParseSimState enforces when the file is read back.
  if (key.size() + 1 + value.size() > SIM_MAX_LINE_LENGTH)
    return Refuse(what, "too long: a line of the state file holds at most 8191 characters");
  return true;
}

static bool ParseValue(const SimSetting& setting, const std::string& value, SimModule* module,
                       std::string* what) {
  // Each case views the member through the type its kind gives, which is the type the table's
  // maker required for that member.
  switch (setting.kind) {
    case SimSettingKind::Flag:
      return ParseFlag(value, SimSettingValue<bool>(module, setting), what);
    case SimSettingKind::Status:
      return ParseStatus(value, SimSettingValue<SimStatus>(module, setting), what);
    case SimSettingKind::Descriptor:
      return ParseFirmware(value, SimSettingValue<SimFirmware>(module, setting), what);
    case SimSettingKind::Text:
      *SimSettingValue<std::string>(module, setting) = value;
      return true;
    case SimSettingKind::Choice:
      return ParseChoice(value, setting.words, SimSettingValue<unsigned>(module, setting), what);
  }
  // Reached only when kind holds a value outside SimSettingKind.
  return Refuse(what, "of no kind the simulator knows");
}

bool SetSimSetting(SimModule* module, const std::string& key, const std::string& value,
                   std::string* problem) {
  const SimSetting* setting = FindSetting(key);
  // Parsing works on a copy of the whole module, so a refusal at any step leaves *module
  // untouched.
  SimModule changed = *module;
  // This starts as the message for an unknown key; Holdable or the parser replaces it when they
  // refuse.
  std::string what = "no such setting";
  if (setting && Holdable(key, value, &what) && ParseValue(*setting, value, &changed, &what)) {
    *module = changed;
    return true;
  }
  // For example: "attached: takes 0 or 1".
  return Refuse(problem, key + ": " + what);
}

std::string SimSettingText(const SimModule& module, const SimSetting& setting) {
  // Does the reverse of ParseValue: statuses and descriptors return the spelling they were set
  // with, and a choice returns word i for its stored number i.
  switch (setting.kind) {
    case SimSettingKind::Flag:
      return SimSettingValue<bool>(module, setting) ? "1" : "0";
    case SimSettingKind::Status:
      return SimSettingValue<SimStatus>(module, setting).spelled;
    case SimSettingKind::Descriptor:
      return SimSettingValue<SimFirmware>(module, setting).spelled;
    case SimSettingKind::Text:
      return SimSettingValue<std::string>(module, setting);
    case SimSettingKind::Choice:
      return setting.words[SimSettingValue<unsigned>(module, setting)];
  }
  return "";
}

// Every default is a valid value of its setting: the simulator's tests hold it to that.
SimModule DefaultSimModule(void) {
  // Starts from a value-initialized module: false, zero and empty strings.
  SimModule module{};
  std::string problem;
  for (const SimSetting& setting : simSettings)
    SetSimSetting(&module, setting.key, setting.defaultValue, &problem);
  return module;
}

// Keys are echoed in messages only when they cannot garble a terminal.
static std::string Quoted(const std::string& key) {
  // Keys longer than 40 characters, or holding anything outside printable ASCII from space to '~',
  // are left out; the message then says only "no such setting".
  bool printable = key.size() <= 40;
  for (char c : key) printable = printable && c >= ' ' && c <= '~';
  return printable ? " '" + key + "'" : "";
}

// What is wrong with one line of the file, if anything; seen marks the
// settings met so far.
static bool ParseLine(const std::string& line, SimModule* module, bool seen[], std::string* what) {
  size_t separator = line.find('=');
  // The carriage return is checked before the separator, so a CRLF file is told about its line
  // endings rather than that a line is not KEY=VALUE.
  if (line.find('\r') != std::string::npos)
    return Refuse(what, "a carriage return: lines end in LF alone");
  if (separator == std::string::npos) return Refuse(what, "not KEY=VALUE");
  // The key ends at the first '=', so a key never contains '=' but a value may: "a=b=c" sets a to
  // "b=c".
  std::string key = line.substr(0, separator), value = line.substr(separator + 1);
  const SimSetting* setting = FindSetting(key);
  if (!setting) return Refuse(what, "no such setting" + Quoted(key));
  // The index of the setting in the table.
  bool& met = seen[setting - simSettings];
  if (met) return Refuse(what, key + " is set twice");
  met = true;
  // SetSimSetting looks up the key again and puts "KEY: " before its own message.
  return SetSimSetting(module, key, value, what);
}

// A refusal of the file NAME, at a line of it or (line 0) as a whole.
static bool RefuseFile(std::string* problem, const std::string& name, size_t line,
                       const std::string& what) {
  return Refuse(problem, name + (line ? ":" + std::to_string(line) : "") + ": " + what);
}

bool ParseSimState(const std::string& name, const char* bytes, size_t length, SimModule* module,
                   std::string* problem) {
  // An empty file is refused here, before the line loop, which would otherwise accept it as having
  // no lines and fail later on the first missing setting.
  if (length == 0) return RefuseFile(problem, name, 0, "cut short: empty");
  bool seen[sizeof simSettings / sizeof simSettings[0]] = {};
  size_t number = 0;
  // number counts lines from 0, and each message adds 1. The loop ends when start reaches length,
  // which means the last byte read was a newline.
  for (size_t start = 0; start < length; ++number) {
    const void* newline = memchr(bytes + start, '\n', length - start);
    size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes) : length;
    // The line's length excludes its newline, so 8191 characters followed by '\n' pass. This check
    // comes before the newline check, so an overlong last line is reported for its length.
    if (end - start > SIM_MAX_LINE_LENGTH)
      return RefuseFile(problem, name, number + 1, "longer than 8191 characters");
    // A final line without '\n' is refused, even when its content is valid.
    if (!newline)
      return RefuseFile(problem, name, number + 1, "cut short: the line has no newline");
    std::string what;
    // Settings are written into *module as their lines are read, so a refusal can leave it partly
    // changed. An empty line fails as not KEY=VALUE.
    if (!ParseLine(std::string(bytes + start, end - start), module, seen, &what))
      return RefuseFile(problem, name, number + 1, what);
    start = end + 1;
  }
  // The first setting missing, in table order, is the one reported.
  for (size_t i = 0; i < simSettingCount; ++i) {
    if (!seen[i])
      return RefuseFile(problem, name, 0, std::string("no ") + simSettings[i].key + " setting");
  }
  return true;
}

// Lines in the order of their keys, whatever order the table has them in.
std::string FormatSimState(const SimModule& module) {
  // std::map keeps its keys in byte order, so "attached" comes before "connect_status" whatever
  // order the table gives.
  std::map<std::string, std::string> lines;
  for (const SimSetting& setting : simSettings)
    lines[setting.key] = SimSettingText(module, setting);
  std::string bytes;
  // Each key in the table appears once, and each line ends in "\n", as ParseSimState requires.
  for (const auto& line : lines) bytes += line.first + "=" + line.second + "\n";
  return bytes;
}
