// The simulated module: its settings, kept in a small text file that the
// stand-in library reads and the qcwwan-sim companion edits, and the image
// folders it understands.
#pragma once

#include <cstddef>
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

// The settings as the file holds them, one text value per key.
typedef std::map<std::string, std::string> SimState;

// What a careless library does to a path it was lent, once it has used it.
enum class SimLentPaths { Kept, Split, Filled };
// How many bytes of a lent path a library may overwrite: the capacity of the
// caller's path buffers.
constexpr size_t SIM_LENT_PATH_CAPACITY = 410;

// The same settings, parsed: what the library acts on.
struct SimModule {
  bool attached;
  std::string deviceId;
  uint32_t connectStatus;
  SimDescriptor firmware;
  uint32_t firmwareStatus;
  std::string store;
  uint32_t storeStatus;
  bool storeUnterminated;
  bool imagesFromNames;  // image_source=names
  uint32_t upgradeStatus;
  SimLentPaths lentPaths;
  bool imageInfoUnwritten;
  std::string pending;
  SimDescriptor pendingFirmware;
};

// A line of the file is KEY=VALUE and ends in "\n"; no line is longer than this.
constexpr size_t SIM_MAX_LINE_LENGTH = 8191;

// The state file: $QCWWAN_SIM_STATE, else "qcwwan-sim.state" in the current folder.
std::string SimStatePath(void);
// A file named in the environment, as this process opens it: under Wine, a
// Linux absolute path becomes the DOS path Wine shows that file under.
std::string SimFilePath(const std::string& configured);
SimState DefaultSimState(void);
bool IsSimSetting(const std::string& key);
// Checks a value for a setting; returns an explanation when it is not acceptable.
const char* CheckSimSetting(const std::string& key, const std::string& value);

// What is wrong with a state file's bytes: the line (0 when no single line
// is at fault) and what.
struct SimStateProblem {
  size_t line;
  std::string what;
};
// Reads a whole state file from memory, strictly: every setting exactly once,
// each valid, each line ended by "\n". On failure only *problem is meaningful.
bool ParseSimState(const char* bytes, size_t length, SimState* state, SimModule* module,
                   SimStateProblem* problem);
// The bytes of a state file, as the simulator writes it.
std::string FormatSimState(const SimState& state);

// Serialises the simulator's uses of the state file among processes, through
// a lock file beside it (beside the file a symbolic link leads to): shared
// while reading, exclusive for a change. The file itself is only ever
// replaced whole, so a reader never sees it torn.
class SimStateLock {
 public:
  enum Mode { Shared, Exclusive };
  explicit SimStateLock(Mode mode);
  ~SimStateLock();
  SimStateLock(const SimStateLock&) = delete;
  SimStateLock& operator=(const SimStateLock&) = delete;
  // Empty while the lock is held or, for a reader, could be done without;
  // otherwise what stopped it, in the words of ReadSimState's problems.
  const std::string& Problem(void) const { return problem_; }

 private:
#ifdef _WIN32
  void* handle_;
#else
  int descriptor_;
#endif
  std::string problem_;
};

// With the lock held: reads the state file, which must be a regular file. On
// failure *problem is one line naming the file (and line) and what is wrong,
// as qcwwan-sim reports it.
bool ReadSimState(SimState* state, SimModule* module, std::string* problem);
// With the exclusive lock held: replaces the state file by one holding state,
// with the old one's mode; refuses a state that is read-only or no regular
// file, and follows a symbolic link to the file it names.
bool WriteSimState(const SimState& state, std::string* problem);

// Each under a lock of its own.
bool LoadSimState(SimState* state);
bool SaveSimState(const SimState& state);

// A number from 0 to 4294967295 in decimal digits, nothing else.
bool ParseSimNumber(const std::string& text, uint32_t* value);
bool ParseDescriptor(const std::string& text, SimDescriptor* descriptor);
std::string FormatDescriptor(const SimDescriptor& descriptor);

// Image folders are Windows paths, mapped onto this system like any other.
FILE* OpenInFolder(const std::string& windowsFolder, const char* fileName, const char* mode);
bool CreateFolders(const std::string& windowsFolder);
// Why a folder given for an image cannot hold one (empty, a drive's root,
// a character no Windows path takes), or nullptr when it can.
const char* UnusableImageFolder(const std::string& windowsFolder);
// A valid image folder holds apps.mbn and an amss.mbn whose header gives its descriptor.
bool ReadImageDescriptor(const std::string& windowsFolder, SimDescriptor* descriptor);
// Writes amss.mbn and, withApps, apps.mbn; without, removes any apps.mbn there.
bool WriteImage(const std::string& windowsFolder, const SimDescriptor& descriptor, bool withApps);
