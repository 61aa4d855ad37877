// The state file on disk. Kivmod's requests (through the library) and
// qcwwan-sim may change it at the same moment, so every change is a
// read-modify-write under an exclusive lock, and the file is replaced by
// renaming a whole new one over it: a reader sees the old state or the new,
// never a torn one. The lock lives in a file of its own beside the state,
// since the state file itself is replaced by every change.
//
// The replacement behaves as an edit of the file the user named: it keeps
// the file's mode, refuses a file the user may not write, and lands where a
// symbolic link points, leaving the link. Only a regular file is ever read or
// replaced: a FIFO would block every reader, and renaming over a device or a
// folder is never what anyone meant. Each system does it with its own calls
// (sim_files.h); what they share is here.
#include <cstdlib>

#include "sim_files.h"
#include "sim_state.h"

// A whole file is at most every setting on a line of the longest length.
// Worked out when asked: the library reads the state while it is loaded,
// before the initialisers of static data have run.
static size_t MaxStateFileSize(void) { return simSettingCount * (SIM_MAX_LINE_LENGTH + 1); }

std::string SimStatePath(void) {
  const char* configured = getenv("QCWWAN_SIM_STATE");
  return SimFilePath(configured && configured[0] ? configured : "qcwwan-sim.state");
}

std::string MissingStateProblem(const std::string& path) {
  return "no state at " + path + " (run 'qcwwan-sim init')";
}

std::string NotRegularProblem(const std::string& path, const char* kind) {
  return path + ": " + kind + ", not a regular file: the state must be a file of its own";
}

std::string UnchangeableProblem(const std::string& path, const std::string& why) {
  return path + ": cannot change: " + why + "; the state is left as it is";
}

SimStateLock::SimStateLock(Mode mode) : held_(-1) {
  std::string path = SimStatePath();
  // A reader of a missing state leaves no lock file behind.
  if (mode == Shared && !SimFileMayExist(path)) return;
  // Beside the file itself, so that the link and its target share one lock.
  std::string lockPath = ChangedSimFile(path) + ".lock", why;
  // A reader that cannot lock (a read-only folder) reads all the same.
  if (!LockSimFile(lockPath, mode == Exclusive, &held_, &why) && mode == Exclusive)
    problem_ = lockPath + ": cannot lock: " + why;
}

SimStateLock::~SimStateLock() { UnlockSimFile(held_); }

bool ReadSimState(SimModule* module, std::string* problem) {
  std::string path = SimStatePath(), bytes;
  if (!ReadSimFile(path, MaxStateFileSize() + 1, &bytes, problem)) return false;
  if (bytes.size() > MaxStateFileSize()) {
    *problem = path + ": larger than any state file (" + std::to_string(MaxStateFileSize()) +
               " bytes at most)";
    return false;
  }
  return ParseSimState(path, bytes.data(), bytes.size(), module, problem);
}

bool WriteSimState(const SimModule& module, std::string* problem) {
  return ReplaceSimFile(SimStatePath(), FormatSimState(module), problem);
}
