#include "sim_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include "platform.h"
#endif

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
    {"pending", "", "folder of the image to load at the next reset"},
    {"pending_firmware", "0 0 0 0 0", "descriptor of the pending image"},
};
const size_t simSettingCount = sizeof simSettings / sizeof simSettings[0];

static const char imageHeader[] = "QCWWAN-SIM-IMAGE";

std::string SimStatePath(void) {
  const char* configured = getenv("QCWWAN_SIM_STATE");
  return configured && configured[0] ? configured : "qcwwan-sim.state";
}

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

static bool ParseNumber(const std::string& text, uint32_t* value) {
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
    if (!ParseNumber(text.substr(start, end - start), &value)) return false;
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

const char* CheckSimSetting(const std::string& key, const std::string& value) {
  if (!IsSimSetting(key)) return "no such setting";
  if (value.find_first_of("\r\n") != std::string::npos) return "a value is one line";
  uint32_t number;
  SimDescriptor descriptor;
  if (key == "attached" || key == "store_unterminated") {
    if (value != "0" && value != "1") return "takes 0 or 1";
  } else if (key == "connect_status" || key == "firmware_status" || key == "store_status" ||
             key == "upgrade_status") {
    if (!ParseNumber(value, &number)) return "takes a status from 0 to 4294967295";
  } else if (key == "firmware" || key == "pending_firmware") {
    if (!ParseDescriptor(value, &descriptor)) return "takes five numbers: ID Tech Carr Rgn GPS";
  } else if (key == "image_source") {
    if (value != "disk" && value != "names") return "takes disk or names";
  }
  return nullptr;
}

uint32_t SimNumber(const SimState& state, const char* key) {
  uint32_t value = 0;
  SimState::const_iterator found = state.find(key);
  return found != state.end() && ParseNumber(found->second, &value) ? value : 0;
}

bool LoadSimState(SimState* state) {
  FILE* file = fopen(SimStatePath().c_str(), "rb");
  if (!file) return false;
  *state = DefaultSimState();
  char line[8192];
  while (fgets(line, sizeof line, file)) {
    line[strcspn(line, "\r\n")] = '\0';
    const char* separator = strchr(line, '=');
    if (!separator) continue;
    std::string key(line, static_cast<size_t>(separator - line));
    if (IsSimSetting(key)) (*state)[key] = separator + 1;
  }
  bool readWell = !ferror(file);
  fclose(file);
  return readWell;
}

bool SaveSimState(const SimState& state) {
  FILE* file = fopen(SimStatePath().c_str(), "wb");
  if (!file) return false;
  for (SimState::const_iterator it = state.begin(); it != state.end(); ++it) {
    fprintf(file, "%s=%s\n", it->first.c_str(), it->second.c_str());
  }
  return fclose(file) == 0;
}

static bool NativePath(const std::string& windowsPath, std::string* nativePath) {
#ifdef _WIN32
  *nativePath = windowsPath;
  return true;
#else
  char mapped[4096];
  if (!MapDrivePath(windowsPath.c_str(), mapped, sizeof mapped)) return false;
  *nativePath = mapped;
  return true;
#endif
}

FILE* OpenInFolder(const std::string& windowsFolder, const char* fileName, const char* mode) {
  std::string path;
  if (!NativePath(windowsFolder + "\\" + fileName, &path)) return nullptr;
  return fopen(path.c_str(), mode);
}

static bool CreateFolder(const std::string& nativePath) {
#ifdef _WIN32
  return CreateDirectoryA(nativePath.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
#else
  return mkdir(nativePath.c_str(), 0777) == 0 || errno == EEXIST;
#endif
}

bool CreateFolders(const std::string& windowsFolder) {
  std::string native;
  if (!NativePath(windowsFolder, &native)) return false;
  for (size_t i = 1; i <= native.size(); ++i) {
    bool atSeparator = i == native.size() || native[i] == '/' || native[i] == '\\';
    bool afterDrive = i == 2 && native[1] == ':';
    if (atSeparator && !afterDrive && !CreateFolder(native.substr(0, i))) return false;
  }
  return true;
}

bool ReadImageDescriptor(const std::string& windowsFolder, SimDescriptor* descriptor) {
  FILE* apps = OpenInFolder(windowsFolder, "apps.mbn", "rb");
  if (!apps) return false;
  fclose(apps);
  FILE* amss = OpenInFolder(windowsFolder, "amss.mbn", "rb");
  if (!amss) return false;
  char line[256] = "";
  bool read = fgets(line, sizeof line, amss) != nullptr;
  fclose(amss);
  size_t headerLength = strlen(imageHeader);
  if (!read || strncmp(line, imageHeader, headerLength) != 0 || line[headerLength] != ' ')
    return false;
  line[strcspn(line, "\r\n")] = '\0';
  return ParseDescriptor(line + headerLength + 1, descriptor);
}

bool WriteImage(const std::string& windowsFolder, const SimDescriptor& descriptor, bool withApps) {
  if (!CreateFolders(windowsFolder)) return false;
  FILE* amss = OpenInFolder(windowsFolder, "amss.mbn", "wb");
  if (!amss) return false;
  fprintf(amss, "%s %s\nmodem firmware image (simulated)\n", imageHeader,
          FormatDescriptor(descriptor).c_str());
  bool written = fclose(amss) == 0;
  if (!withApps) return written;
  FILE* apps = OpenInFolder(windowsFolder, "apps.mbn", "wb");
  if (!apps) return false;
  fputs("application processor image (simulated)\n", apps);
  return fclose(apps) == 0 && written;
}
