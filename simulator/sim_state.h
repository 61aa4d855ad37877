// The simulated module: its settings, kept in a small text file that the
// stand-in library reads and the qcwwan-sim companion edits, and the image
// folders it understands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "modem_entry_points.h"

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

// A number or a descriptor as the file spells it: "007" is 7, and is written
// back as "007", so that the file and 'qcwwan-sim show' give back what was set.
struct SimStatus {
  uint32_t value;
  std::string spelled;
};
struct SimFirmware {
  SimDescriptor value;
  std::string spelled;
};

// Each choice a setting takes is one list, X(NAME, word), from which its enum
// and its words (sim_state.cpp) are made, so that they cannot part: a choice
// is stored as its NAME's number, and word i is choice i.
#define SIM_CHOICE_NAME(name, word) name,
#define SIM_CHOICE_WORD(name, word) word,

// What a careless library does to a path it was lent, once it has used it:
// the words of lent_paths.
#define SIM_LENT_PATHS(X)    \
  X(SIM_LENT_KEPT, "kept")   \
  X(SIM_LENT_SPLIT, "split") \
  X(SIM_LENT_FILLED, "filled")
enum SimLentPaths : unsigned { SIM_LENT_PATHS(SIM_CHOICE_NAME) SIM_LENT_PATHS_COUNT };
// Where images come from: the words of image_source.
#define SIM_IMAGE_SOURCES(X)      \
  X(SIM_IMAGES_FROM_DISK, "disk") \
  X(SIM_IMAGES_FROM_NAMES, "names")
enum SimImageSource : unsigned { SIM_IMAGE_SOURCES(SIM_CHOICE_NAME) SIM_IMAGE_SOURCES_COUNT };
// How many bytes of a lent path a library may overwrite: the capacity of the
// caller's path buffers.
constexpr size_t SIM_LENT_PATH_CAPACITY = 410;

// Where the library misbehaves on purpose, the words of fault_in: nowhere,
// while it is loaded or unloaded (every time, or only once UpgradeFirmwareA
// was called since it was loaded: after a request), each a PLACE(NAME,
// word), or in one of the entry points Kivmod calls, taken from the
// library's own list: for each, IN_ENTRY(name, parameters) makes the place
// SIM_FAULT_IN_name, whose word is the export's name.
#define SIM_FAULT_PLACES(PLACE, IN_ENTRY)                          \
  PLACE(SIM_FAULT_NOWHERE, "nowhere")                              \
  PLACE(SIM_FAULT_AT_LOAD, "load")                                 \
  PLACE(SIM_FAULT_AT_UNLOAD, "unload")                             \
  PLACE(SIM_FAULT_AT_UNLOAD_AFTER_UPGRADE, "unload_after_upgrade") \
  MODEM_ENTRY_POINTS_BY_USE(IN_ENTRY, SIM_NO_FAULT_PLACE)
#define SIM_NO_FAULT_PLACE(name, parameters)
#define SIM_FAULT_IN_ENTRY_NAME(name, parameters) SIM_FAULT_IN_##name,
#define SIM_FAULT_IN_ENTRY_WORD(name, parameters) #name,
enum SimFaultPlace : unsigned {
  SIM_FAULT_PLACES(SIM_CHOICE_NAME, SIM_FAULT_IN_ENTRY_NAME) SIM_FAULT_PLACES_COUNT
};

// How it misbehaves there, the words of fault: five ways to crash, a hang of
// fault_amount seconds, exit(fault_amount), a write of fault_amount bytes
// past the buffer the call was lent, and abort() or exit(fault_amount)
// through a C runtime of the library's own (on Windows ucrtbase, as a library
// built with Microsoft's compiler has; on Linux the one C library), and
// _exit(fault_amount), which ends the process past the C runtime: no atexit
// function runs and no stream is flushed. On Windows, a null write after the
// library took the process's unhandled-exception filter for itself, as it
// loaded and again in the call: removed it (SetUnhandledExceptionFilter(NULL))
// or set one of its own that says so on standard error and ends the process
// with ExitProcess(0) (elsewhere a plain null write). abort() or a null write
// on a thread the library starts in the call, fault_amount milliseconds
// after it starts: the call waits for it when fault_amount is 0, and every
// later call, or the unloading, waits for it when it is not. A C++
// exception raised as Microsoft's runtime raises one, code 0xE06D7363 with
// its parameters, which 32-bit GCC code never does (elsewhere a plain
// exception).
// And, as careless libraries do:
// nap: one sleep of fault_amount milliseconds, not resumed if a signal cuts
// it short (which it then says on standard error); reset_handlers: the
// system's handlers put back for SIGSEGV and SIGABRT, then a null write;
// own_handler: a SIGSEGV handler of its own that ends the process with
// _exit(fault_amount), then a null write; fork_exit: a child forked that
// ends with exit(fault_amount), waited for; close_stdout, replace_stdout:
// descriptor 1 closed, or /dev/null put there (NUL on Windows);
// leak_descriptors: every file descriptor left taken as the call returns
// (GetImageStoreA, GetImageInfoA); _Exit and quick_exit, as _exit
// (Windows: _exit); and end_thread: the calling thread ended, the process
// left running (ExitThread, pthread_exit).
// Each is X(NAME, word, systems): the systems on which it is what its word
// says. On the other, the handlers and the fork do nothing and the
// descriptors are left alone (then a null write where there is one), and
// the exception filter's and Microsoft's exception are the plain null write
// and exception. A new way goes at the end.
enum SimSystems : unsigned { SIM_ON_LINUX = 1, SIM_ON_WINDOWS = 2, SIM_ON_BOTH = 3 };
// clang-format off
#define SIM_FAULTS(X)                                                                          \
  X(SIM_FAULT_NULL_WRITE, "null_write", SIM_ON_BOTH)                                           \
  X(SIM_FAULT_ILLEGAL_INSTRUCTION, "illegal_instruction", SIM_ON_BOTH)                         \
  X(SIM_FAULT_ABORT, "abort", SIM_ON_BOTH)                                                     \
  X(SIM_FAULT_EXCEPTION, "exception", SIM_ON_BOTH)                                             \
  X(SIM_FAULT_STACK_OVERFLOW, "stack_overflow", SIM_ON_BOTH)                                   \
  X(SIM_FAULT_HANG, "hang", SIM_ON_BOTH)                                                       \
  X(SIM_FAULT_EXIT, "exit", SIM_ON_BOTH)                                                       \
  X(SIM_FAULT_OVERRUN, "overrun", SIM_ON_BOTH)                                                 \
  X(SIM_FAULT_ABORT_OTHER_RUNTIME, "abort_other_runtime", SIM_ON_BOTH)                         \
  X(SIM_FAULT_EXIT_OTHER_RUNTIME, "exit_other_runtime", SIM_ON_BOTH)                           \
  X(SIM_FAULT_QUICK_EXIT, "_exit", SIM_ON_BOTH)                                                \
  X(SIM_FAULT_FILTER_REMOVED, "filter_removed", SIM_ON_WINDOWS)                                \
  X(SIM_FAULT_FILTER_EXITS, "filter_exits", SIM_ON_WINDOWS)                                    \
  X(SIM_FAULT_THREAD_ABORT, "thread_abort", SIM_ON_BOTH)                                       \
  X(SIM_FAULT_THREAD_NULL_WRITE, "thread_null_write", SIM_ON_BOTH)                             \
  X(SIM_FAULT_MSVC_EXCEPTION, "msvc_exception", SIM_ON_WINDOWS)                                \
  X(SIM_FAULT_NAP, "nap", SIM_ON_BOTH)                                                         \
  X(SIM_FAULT_RESET_HANDLERS, "reset_handlers", SIM_ON_LINUX)                                  \
  X(SIM_FAULT_OWN_HANDLER, "own_handler", SIM_ON_LINUX)                                        \
  X(SIM_FAULT_FORK_EXIT, "fork_exit", SIM_ON_LINUX)                                            \
  X(SIM_FAULT_CLOSE_STDOUT, "close_stdout", SIM_ON_BOTH)                                       \
  X(SIM_FAULT_REPLACE_STDOUT, "replace_stdout", SIM_ON_BOTH)                                   \
  X(SIM_FAULT_LEAK_DESCRIPTORS, "leak_descriptors", SIM_ON_LINUX)                              \
  X(SIM_FAULT_CAPITAL_EXIT, "_Exit", SIM_ON_BOTH)                                              \
  X(SIM_FAULT_QUICK_EXIT_CALL, "quick_exit", SIM_ON_BOTH)                                      \
  X(SIM_FAULT_END_THREAD, "end_thread", SIM_ON_BOTH)                                           \
  /* a new way goes above this line */
// clang-format on
#define SIM_FAULT_NAME(name, word, systems) name,
#define SIM_FAULT_WORD(name, word, systems) word,
#define SIM_FAULT_SYSTEMS(name, word, systems) systems,
enum SimFault : unsigned { SIM_FAULTS(SIM_FAULT_NAME) SIM_FAULTS_COUNT };
// The systems each fault is meant for (SimSystems), in the order of its words.
constexpr unsigned SIM_FAULT_SYSTEMS_OF[] = {SIM_FAULTS(SIM_FAULT_SYSTEMS)};

// The simulated module: what the state file holds, and all the library acts
// on. Each member is a setting of the table below, which alone says how it
// is read and written.
struct SimModule {
  bool attached;
  std::string deviceId;
  SimStatus connectStatus;
  SimFirmware firmware;
  SimStatus firmwareStatus;
  std::string store;
  SimStatus storeStatus;
  bool storeUnterminated;
  unsigned imageSource;  // a SimImageSource
  SimStatus upgradeStatus;
  unsigned lentPaths;  // a SimLentPaths
  bool imageInfoUnwritten;
  bool values64Bit;
  unsigned faultIn;  // a SimFaultPlace
  SimStatus faultCall;
  unsigned fault;  // a SimFault
  SimStatus faultAmount;
  SimStatus hangSecondMs;
  std::string pending;
  SimFirmware pendingFirmware;
};

// The kinds of value a setting takes, each read and written by one parser.
enum class SimSettingKind { Flag, Status, Descriptor, Text, Choice };

// A setting: its key in the file, its default, what it means, its kind and
// where its value lies in SimModule, one member of the kind's type: bool for
// a flag, SimStatus, SimFirmware for a descriptor, std::string for text and
// unsigned for a choice.
struct SimSetting {
  const char* key;
  const char* defaultValue;
  const char* meaning;
  SimSettingKind kind;
  size_t value;              // the member's offset in SimModule
  const char* const* words;  // a choice's words, ended by nullptr: word i is choice i
};
static_assert(std::is_standard_layout<SimModule>::value, "settings find their members by offset");

// A setting's member in a module, as the type its kind gives it.
template <typename Value>
Value* SimSettingValue(SimModule* module, const SimSetting& setting) {
  return reinterpret_cast<Value*>(reinterpret_cast<char*>(module) + setting.value);
}
template <typename Value>
const Value& SimSettingValue(const SimModule& module, const SimSetting& setting) {
  return *reinterpret_cast<const Value*>(reinterpret_cast<const char*>(&module) + setting.value);
}
extern const SimSetting simSettings[];
extern const size_t simSettingCount;

// A line of the file is KEY=VALUE and ends in "\n"; no line is longer than this.
constexpr size_t SIM_MAX_LINE_LENGTH = 8191;

// Every function here that can fail returns false and, when it takes one,
// fills *problem with one line saying what is wrong; the message qcwwan-sim
// and the library print is that line.

// The state file: $QCWWAN_SIM_STATE, else "qcwwan-sim.state" in the current folder.
std::string SimStatePath(void);

SimModule DefaultSimModule(void);
// Sets one setting from its text, as 'qcwwan-sim set' and the file's lines
// do; a refusal is "KEY: what is wrong" and leaves *module as it was.
bool SetSimSetting(SimModule* module, const std::string& key, const std::string& value,
                   std::string* problem);
// A setting's value as the file holds it.
std::string SimSettingText(const SimModule& module, const SimSetting& setting);

// Reads a whole state file from memory, strictly: every setting exactly once,
// each valid, each line ended by "\n". On failure only *problem is meaningful:
// "NAME:LINE: what", or "NAME: what" when no single line is at fault.
bool ParseSimState(const std::string& name, const char* bytes, size_t length, SimModule* module,
                   std::string* problem);
// The bytes of a state file, as the simulator writes it: one setting to a
// line, in the order of their keys.
std::string FormatSimState(const SimModule& module);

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
  intptr_t held_;  // the lock file's descriptor or handle; -1, neither, while none is held
  std::string problem_;
};

// With the lock held: reads the state file, which must be a regular file; a
// problem names the file (and line), as qcwwan-sim reports it.
bool ReadSimState(SimModule* module, std::string* problem);
// With the exclusive lock held: replaces the state file by one holding
// module, with the old one's mode; refuses a state that is read-only or no
// regular file, and follows a symbolic link to the file it names.
bool WriteSimState(const SimModule& module, std::string* problem);

// A number from 0 to 4294967295 in decimal digits, nothing else.
bool ParseSimNumber(const std::string& text, uint32_t* value);
bool ParseDescriptor(const std::string& text, SimDescriptor* descriptor);
std::string FormatDescriptor(const SimDescriptor& descriptor);

// Image folders are Windows paths, mapped onto this system like any other.
FILE* OpenInFolder(const std::string& windowsFolder, const char* fileName, const char* mode);
bool CreateFolders(const std::string& windowsFolder);
// Whether a folder given for an image can hold one; if not (empty, a drive's
// root, a character no Windows path takes), *problem says how it fails.
bool UsableImageFolder(const std::string& windowsFolder, std::string* problem);
// A valid image folder holds apps.mbn and an amss.mbn whose header gives its descriptor.
bool ReadImageDescriptor(const std::string& windowsFolder, SimDescriptor* descriptor);
// Writes amss.mbn and, withApps, apps.mbn; without, removes any apps.mbn there.
bool WriteImage(const std::string& windowsFolder, const SimDescriptor& descriptor, bool withApps);
