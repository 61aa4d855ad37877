// The state file on disk. Kivmod's requests (through the library) and
// qcwwan-sim may change it at the same moment, so every change is a
// read-modify-write under an exclusive lock, and the file is replaced by
// renaming a whole new one over it: a reader sees the old state or the new,
// never a torn one. The lock lives in a file of its own beside the state,
// since the state file itself is replaced by every change.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim_state.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// A whole file is at most every setting on a line of the longest length.
static const size_t maxStateFileSize = simSettingCount * (SIM_MAX_LINE_LENGTH + 1);

std::string SimStatePath(void) {
  const char* configured = getenv("QCWWAN_SIM_STATE");
  return configured && configured[0] ? configured : "qcwwan-sim.state";
}

static std::string SystemError(int error) { return strerror(error); }

static std::string MissingState(const std::string& path) {
  return "no state at " + path + " (run 'qcwwan-sim init')";
}

#ifdef _WIN32

static bool MayExist(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

SimStateLock::SimStateLock(Mode mode) : handle_(INVALID_HANDLE_VALUE) {
  std::string path = SimStatePath(), lockPath = path + ".lock";
  // A reader of a missing state leaves no lock file behind.
  if (mode == Shared && !MayExist(path)) return;
  HANDLE handle =
      CreateFileA(lockPath.c_str(), GENERIC_READ | (mode == Exclusive ? GENERIC_WRITE : 0),
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED whole = {};
  if (handle != INVALID_HANDLE_VALUE &&
      LockFileEx(handle, mode == Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &whole)) {
    handle_ = handle;
    return;
  }
  DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  // A reader that cannot lock (a read-only folder) reads all the same.
  if (mode == Exclusive)
    problem_ = lockPath + ": cannot lock: Windows error " + std::to_string(error);
}

SimStateLock::~SimStateLock() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole = {};
  UnlockFileEx(handle_, 0, 1, 0, &whole);
  CloseHandle(handle_);
}

static bool SyncToDisk(FILE* file) { return _commit(_fileno(file)) == 0; }

static bool ReplaceWith(const std::string& temporary, const std::string& path,
                        std::string* problem) {
  if (MoveFileExA(temporary.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *problem = path + ": cannot replace: Windows error " + std::to_string(GetLastError());
  return false;
}

#else

static bool MayExist(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 || errno != ENOENT;
}

SimStateLock::SimStateLock(Mode mode) : descriptor_(-1) {
  std::string path = SimStatePath(), lockPath = path + ".lock";
  // A reader of a missing state leaves no lock file behind.
  if (mode == Shared && !MayExist(path)) return;
  int descriptor =
      open(lockPath.c_str(), (mode == Exclusive ? O_RDWR : O_RDONLY) | O_CREAT | O_CLOEXEC, 0666);
  int locked = -1;
  if (descriptor >= 0) {
    do {
      locked = flock(descriptor, mode == Exclusive ? LOCK_EX : LOCK_SH);
    } while (locked != 0 && errno == EINTR);
  }
  if (locked == 0) {
    descriptor_ = descriptor;
    return;
  }
  int error = errno;
  if (descriptor >= 0) close(descriptor);
  // A reader that cannot lock (a read-only folder) reads all the same.
  if (mode == Exclusive) problem_ = lockPath + ": cannot lock: " + SystemError(error);
}

SimStateLock::~SimStateLock() {
  if (descriptor_ >= 0) close(descriptor_);  // and with it the lock
}

static bool SyncToDisk(FILE* file) { return fsync(fileno(file)) == 0; }

static bool ReplaceWith(const std::string& temporary, const std::string& path,
                        std::string* problem) {
  if (rename(temporary.c_str(), path.c_str()) == 0) return true;
  *problem = path + ": cannot replace: " + SystemError(errno);
  return false;
}

#endif

bool ReadSimState(SimState* state, SimModule* module, std::string* problem) {
  std::string path = SimStatePath();
  errno = 0;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *problem = errno == ENOENT ? MissingState(path) : path + ": cannot read: " + SystemError(errno);
    return false;
  }
  std::string bytes(maxStateFileSize + 1, '\0');
  size_t length = fread(&bytes[0], 1, bytes.size(), file);
  int error = ferror(file) ? errno : 0;
  fclose(file);
  if (error) {
    *problem = path + ": cannot read: " + SystemError(error);
    return false;
  }
  if (length > maxStateFileSize) {
    *problem = path + ": larger than any state file (" + std::to_string(maxStateFileSize) +
               " bytes at most)";
    return false;
  }
  SimStateProblem found;
  if (ParseSimState(bytes.data(), length, state, module, &found)) return true;
  *problem = path + (found.line ? ":" + std::to_string(found.line) : "") + ": " + found.what;
  return false;
}

bool WriteSimState(const SimState& state, std::string* problem) {
  std::string path = SimStatePath(), temporary = path + ".tmp";
  std::string bytes = FormatSimState(state);
  FILE* file = fopen(temporary.c_str(), "wb");
  if (!file) {
    *problem = temporary + ": cannot write: " + SystemError(errno);
    return false;
  }
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && fflush(file) == 0 &&
                 SyncToDisk(file);
  int error = errno;
  if (fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    *problem = temporary + ": cannot write: " + SystemError(error);
  } else if (ReplaceWith(temporary, path, problem)) {
    return true;
  }
  remove(temporary.c_str());
  return false;
}

bool LoadSimState(SimState* state) {
  SimStateLock lock(SimStateLock::Shared);
  SimModule module;
  std::string problem;
  return ReadSimState(state, &module, &problem);
}

bool SaveSimState(const SimState& state) {
  SimStateLock lock(SimStateLock::Exclusive);
  std::string problem;
  return lock.Problem().empty() && WriteSimState(state, &problem);
}
