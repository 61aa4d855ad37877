// The simulated module: its settings, kept in a small text file that the
// stand-in library reads and the qcwwan-sim companion edits, and the image
// folders it understands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

// Statuses the simulated library answers besides 0.
constexpr uint32_t SIM_STATUS_NO_DEVICE = 1;     // no module attached, or not connected
constexpr uint32_t SIM_STATUS_BAD_ARGUMENT = 2;  // null pointer or buffer too small
constexpr uint32_t SIM_STATUS_NO_STORE = 3;      // the module has no image store
constexpr uint32_t SIM_STATUS_INVALID_IMAGE =
    4;                                         // folder lacks amss.mbn/apps.mbn or a valid header
constexpr uint32_t SIM_STATUS_STATE_FILE = 5;  // state file missing, unreadable or unwritable
constexpr uint32_t SIM_STATUS_NOT_SUPPORTED = 6;     // an entry point the simulator does not serve
constexpr uint32_t SIM_STATUS_ALREADY_PENDING = 27;  // the image asked for is already pending

struct SimDescriptor {
  uint32_t values[5];  // firmware ID, technology, carrier, region, GPS capability
};

struct SimSetting {
  const char* key;
  const char* defaultValue;
  const char* meaning;
};
extern const SimSetting simSettings[];
extern const size_t simSettingCount;

typedef std::map<std::string, std::string> SimState;

// The state file: $QCWWAN_SIM_STATE, else "qcwwan-sim.state" in the current folder.
std::string SimStatePath(void);
SimState DefaultSimState(void);
bool LoadSimState(SimState* state);
bool SaveSimState(const SimState& state);
bool IsSimSetting(const std::string& key);
// Checks a value for a setting; returns an explanation when it is not acceptable.
const char* CheckSimSetting(const std::string& key, const std::string& value);

uint32_t SimNumber(const SimState& state, const char* key);
bool ParseDescriptor(const std::string& text, SimDescriptor* descriptor);
std::string FormatDescriptor(const SimDescriptor& descriptor);

// Image folders are Windows paths, mapped onto this system like any other.
FILE* OpenInFolder(const std::string& windowsFolder, const char* fileName, const char* mode);
bool CreateFolders(const std::string& windowsFolder);
// A valid image folder holds apps.mbn and an amss.mbn whose header gives its descriptor.
bool ReadImageDescriptor(const std::string& windowsFolder, SimDescriptor* descriptor);
bool WriteImage(const std::string& windowsFolder, const SimDescriptor& descriptor, bool withApps);
