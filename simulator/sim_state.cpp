// The settings of the simulated module and the strict reading of its state
// file: whatever the file holds is either a whole, valid state or an error
// that names its line. Nothing falls back to a default.
#include "sim_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const SimSetting simSettings[] = {
    {"attached", "1", "1: a module is attached; 0: none"},
    {"device_id", "SIM-0123456789", "identifier the module reports while connected"},
    {"connect_status", "0", "non-zero: QCWWANConnect fails with this status"},
    {"firmware", "5 1 0 0 1", "loaded firmware: ID Tech Carr Rgn GPS"},
    {"firmware_status", "0",
     "non-zero: GetFirmwareInfo writes the values, then fails with this status"},
    {"store", "C:\\QCWWAN\\Store", "image store folder; empty: the module has none"},
    {"store_status", "0", "non-zero: GetImageStoreA fails with this status"},
    {"store_unterminated", "0", "1: GetImageStoreA fills the buffer without a terminator"},
    {"image_source", "disk",
     "disk: images are read from their folders; names: made up "
     "from the path, without touching the disk"},
    {"upgrade_status", "0", "non-zero: UpgradeFirmwareA fails with this status"},
    {"lent_paths", "kept",
     "what GetImageInfoA and UpgradeFirmwareA leave in the path they are given, after their "
     "work: kept: it as it was; split: every backslash turned into a NUL; filled: all 410 "
     "bytes of it overwritten, with no terminator"},
    {"image_info_unwritten", "0", "1: GetImageInfoA succeeds without writing its five values"},
    {"pending", "", "folder of the image to load at the next reset"},
    {"pending_firmware", "0 0 0 0 0", "descriptor of the pending image"},
};
const size_t simSettingCount = sizeof simSettings / sizeof simSettings[0];

SimState DefaultSimState(void) {
  SimState state;
  for (size_t i = 0; i < simSettingCount; ++i)
    state[simSettings[i].key] = simSettings[i].defaultValue;
  return state;
}

bool IsSimSetting(const std::string& key) {
  for (size_t i = 0; i < simSettingCount; ++i) {
    if (key == simSettings[i].key) return true;
  }
  return false;
}

bool ParseSimNumber(const std::string& text, uint32_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
  if (errno || parsed > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

bool ParseDescriptor(const std::string& text, SimDescriptor* descriptor) {
  size_t start = 0;
  for (uint32_t& value : descriptor->values) {
    start = text.find_first_not_of(' ', start);
    if (start == std::string::npos) return false;
    size_t end = text.find(' ', start);
    if (!ParseSimNumber(text.substr(start, end - start), &value)) return false;
    start = end;
  }
  return start == std::string::npos || text.find_first_not_of(' ', start) == std::string::npos;
}

std::string FormatDescriptor(const SimDescriptor& descriptor) {
  std::string text;
  for (uint32_t value : descriptor.values)
    text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

static const char* ParseFlag(const std::string& value, bool* flag) {
  if (value != "0" && value != "1") return "takes 0 or 1";
  *flag = value == "1";
  return nullptr;
}

static const char* ParseStatus(const std::string& value, uint32_t* status) {
  return ParseSimNumber(value, status) ? nullptr : "takes a status from 0 to 4294967295";
}

static const char* ParseFirmware(const std::string& value, SimDescriptor* descriptor) {
  return ParseDescriptor(value, descriptor) ? nullptr : "takes five numbers: ID Tech Carr Rgn GPS";
}

static const char* ParseLentPaths(const std::string& value, SimLentPaths* lentPaths) {
  static const char* const names[] = {"kept", "split", "filled"};
  static const SimLentPaths kinds[] = {SimLentPaths::Kept, SimLentPaths::Split,
                                       SimLentPaths::Filled};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (value == names[i]) {
      *lentPaths = kinds[i];
      return nullptr;
    }
  }
  return "takes kept, split or filled";
}

// Parses one setting into its place in *module; returns what is wrong, if anything.
static const char* ParseSetting(const std::string& key, const std::string& value,
                                SimModule* module) {
  if (!IsSimSetting(key)) return "no such setting";
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return "a value is one line of text, without CR, LF or NUL";
  if (key.size() + 1 + value.size() > SIM_MAX_LINE_LENGTH)
    return "too long: a line of the state file holds at most 8191 characters";
  if (key == "attached") return ParseFlag(value, &module->attached);
  if (key == "connect_status") return ParseStatus(value, &module->connectStatus);
  if (key == "firmware") return ParseFirmware(value, &module->firmware);
  if (key == "firmware_status") return ParseStatus(value, &module->firmwareStatus);
  if (key == "store_status") return ParseStatus(value, &module->storeStatus);
  if (key == "store_unterminated") return ParseFlag(value, &module->storeUnterminated);
  if (key == "upgrade_status") return ParseStatus(value, &module->upgradeStatus);
  if (key == "image_info_unwritten") return ParseFlag(value, &module->imageInfoUnwritten);
  if (key == "pending_firmware") return ParseFirmware(value, &module->pendingFirmware);
  if (key == "lent_paths") return ParseLentPaths(value, &module->lentPaths);
  if (key == "image_source") {
    if (value != "disk" && value != "names") return "takes disk or names";
    module->imagesFromNames = value == "names";
  } else if (key == "device_id") {
    module->deviceId = value;
  } else if (key == "store") {
    module->store = value;
  } else if (key == "pending") {
    module->pending = value;
  }
  return nullptr;
}

const char* CheckSimSetting(const std::string& key, const std::string& value) {
  SimModule scratch{};
  return ParseSetting(key, value, &scratch);
}

static bool Refuse(SimStateProblem* problem, size_t line, const std::string& what) {
  problem->line = line;
  problem->what = what;
  return false;
}

// Keys are echoed in messages only when they cannot garble a terminal.
static std::string Quoted(const std::string& key) {
  bool printable = key.size() <= 40;
  for (char c : key) printable = printable && c >= ' ' && c <= '~';
  return printable ? " '" + key + "'" : "";
}

static bool ParseLine(const std::string& line, size_t number, SimState* state, SimModule* module,
                      SimStateProblem* problem) {
  size_t separator = line.find('=');
  if (line.find('\r') != std::string::npos)
    return Refuse(problem, number, "a carriage return: lines end in LF alone");
  if (separator == std::string::npos) return Refuse(problem, number, "not KEY=VALUE");
  std::string key = line.substr(0, separator), value = line.substr(separator + 1);
  if (!IsSimSetting(key)) return Refuse(problem, number, "no such setting" + Quoted(key));
  if (state->count(key)) return Refuse(problem, number, key + " is set twice");
  if (const char* wrong = ParseSetting(key, value, module))
    return Refuse(problem, number, key + ": " + wrong);
  (*state)[key] = value;
  return true;
}

bool ParseSimState(const char* bytes, size_t length, SimState* state, SimModule* module,
                   SimStateProblem* problem) {
  state->clear();
  if (length == 0) return Refuse(problem, 0, "cut short: empty");
  size_t number = 0;
  for (size_t start = 0; start < length; ++number) {
    const void* newline = memchr(bytes + start, '\n', length - start);
    size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes) : length;
    if (end - start > SIM_MAX_LINE_LENGTH)
      return Refuse(problem, number + 1, "longer than 8191 characters");
    if (!newline) return Refuse(problem, number + 1, "cut short: the line has no newline");
    if (!ParseLine(std::string(bytes + start, end - start), number + 1, state, module, problem))
      return false;
    start = end + 1;
  }
  for (size_t i = 0; i < simSettingCount; ++i) {
    if (!state->count(simSettings[i].key))
      return Refuse(problem, 0, std::string("no ") + simSettings[i].key + " setting");
  }
  return true;
}

std::string FormatSimState(const SimState& state) {
  std::string bytes;
  for (SimState::const_iterator it = state.begin(); it != state.end(); ++it)
    bytes += it->first + "=" + it->second + "\n";
  return bytes;
}
