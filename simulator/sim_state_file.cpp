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
// folder is never what anyone meant.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// A whole file is at most every setting on a line of the longest length.
// Worked out when asked: the library reads the state while it is loaded,
// before the initialisers of static data have run.
static size_t MaxStateFileSize(void) { return simSettingCount * (SIM_MAX_LINE_LENGTH + 1); }

std::string SimStatePath(void) {
  const char* configured = getenv("QCWWAN_SIM_STATE");
  return SimFilePath(configured && configured[0] ? configured : "qcwwan-sim.state");
}

static std::string MissingState(const std::string& path) {
  return "no state at " + path + " (run 'qcwwan-sim init')";
}

static std::string NotRegular(const std::string& path, const char* kind) {
  return path + ": " + kind + ", not a regular file: the state must be a file of its own";
}

static std::string Unchangeable(const std::string& path, const std::string& why) {
  return path + ": cannot change: " + why + "; the state is left as it is";
}

static bool FitsStateFile(size_t length, const std::string& path, std::string* problem) {
  if (length <= MaxStateFileSize()) return true;
  *problem = path + ": larger than any state file (" + std::to_string(MaxStateFileSize()) +
             " bytes at most)";
  return false;
}

#ifdef _WIN32

// Wine runs programs started from a Linux shell, where QCWWAN_SIM_STATE holds
// a Linux path such as build/demo/env.sh gives. Windows would read "/home/x"
// as a folder on the current drive, which under Wine is any drive at all;
// Wine itself says under which DOS path it shows a Linux one.
std::string SimFilePath(const std::string& configured) {
  if (configured.empty() || configured[0] != '/') return configured;
  typedef WCHAR*(CDECL * DosFileName)(const char*);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  DosFileName toDos = kernel ? reinterpret_cast<DosFileName>(reinterpret_cast<void (*)(void)>(
                                   GetProcAddress(kernel, "wine_get_dos_file_name")))
                             : nullptr;
  if (!toDos) return configured;  // Windows itself: a path on the current drive
  WCHAR* dos = toDos(configured.c_str());
  if (!dos) return configured;
  char path[MAX_PATH * 4];
  int length = WideCharToMultiByte(CP_ACP, 0, dos, -1, path, sizeof path, nullptr, nullptr);
  HeapFree(GetProcessHeap(), 0, dos);
  return length > 0 ? std::string(path) : configured;
}

static std::string WindowsError(DWORD error) { return "Windows error " + std::to_string(error); }

static bool MayExist(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// The file a change replaces: where the path leads once links are followed.
static std::string ChangedFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  char final[MAX_PATH * 4];
  DWORD length = GetFinalPathNameByHandleA(file, final, sizeof final, VOLUME_NAME_DOS);
  CloseHandle(file);
  if (length == 0 || length >= sizeof final) return path;
  std::string target = final;
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + target.substr(8);
  if (target.rfind("\\\\?\\", 0) == 0) return target.substr(4);
  return target;
}

// What kind of thing an open handle is, when it is not a regular file.
static const char* IrregularKind(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      if (GetFileInformationByHandle(file, &information) &&
          (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return "a folder";
      return nullptr;
    case FILE_TYPE_PIPE:
      return "a FIFO";
    case FILE_TYPE_CHAR:
      return "a device";
    default:
      return "not a disk file";
  }
}

SimStateLock::SimStateLock(Mode mode) : handle_(INVALID_HANDLE_VALUE) {
  std::string path = SimStatePath();
  // A reader of a missing state leaves no lock file behind.
  if (mode == Shared && !MayExist(path)) return;
  std::string lockPath = ChangedFile(path) + ".lock";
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
  if (mode == Exclusive) problem_ = lockPath + ": cannot lock: " + WindowsError(error);
}

SimStateLock::~SimStateLock() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole = {};
  UnlockFileEx(handle_, 0, 1, 0, &whole);
  CloseHandle(handle_);
}

bool ReadSimState(SimModule* module, std::string* problem) {
  std::string path = SimStatePath();
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *problem = NotRegular(path, "a folder");
    return false;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? MissingState(path)
                   : path + ": cannot read: " + WindowsError(error);
    return false;
  }
  if (const char* kind = IrregularKind(file)) {
    CloseHandle(file);
    *problem = NotRegular(path, kind);
    return false;
  }
  std::string bytes(MaxStateFileSize() + 1, '\0');
  size_t length = 0;
  DWORD got = 0;
  bool read = true;
  while (length < bytes.size() &&
         (read = ReadFile(file, &bytes[length], static_cast<DWORD>(bytes.size() - length), &got,
                          nullptr) != 0) &&
         got > 0)
    length += got;
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!read) {
    *problem = path + ": cannot read: " + WindowsError(error);
    return false;
  }
  return FitsStateFile(length, path, problem) &&
         ParseSimState(path, bytes.data(), length, module, problem);
}

// Replaces the state file by one holding bytes.
static bool WriteStateBytes(const std::string& bytes, std::string* problem) {
  std::string path = SimStatePath(), target = ChangedFile(path), temporary = target + ".tmp";
  DWORD attributes = GetFileAttributesA(path.c_str());
  bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) && !folder) {
    *problem = Unchangeable(path, "it is read-only");
    return false;
  }
  // Wine shows a FIFO or a device without attributes, but opens it.
  HANDLE existing = CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const char* kind = folder                             ? "a folder"
                     : existing == INVALID_HANDLE_VALUE ? nullptr
                                                        : IrregularKind(existing);
  if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
  if (kind) {
    *problem = NotRegular(path, kind);
    return false;
  }
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *problem = temporary + ": cannot write: " + WindowsError(GetLastError());
    return false;
  }
  DWORD written = 0;
  bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size() && FlushFileBuffers(file);
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!whole) {
    *problem = temporary + ": cannot write: " + WindowsError(error);
  } else if (MoveFileExA(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  } else {
    *problem = path + ": cannot replace: " + WindowsError(GetLastError());
  }
  DeleteFileA(temporary.c_str());
  return false;
}

#else

std::string SimFilePath(const std::string& configured) { return configured; }

static std::string SystemError(int error) { return strerror(error); }

static bool MayExist(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 || errno != ENOENT;
}

static const char* IrregularKind(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return nullptr;
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISFIFO(status.st_mode)) return "a FIFO";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  return "not a regular file";
}

// The file a change replaces: where the path leads once symbolic links are
// followed, also to a file that does not exist yet (init through a link).
static std::string ChangedFile(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    char link[4096];
    ssize_t length = readlink(current.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return current;
    std::string next(link, static_cast<size_t>(length));
    size_t slash = current.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    current = next;
  }
  return current;  // a loop of links: opening it says so
}

SimStateLock::SimStateLock(Mode mode) : descriptor_(-1) {
  std::string path = SimStatePath();
  // A reader of a missing state leaves no lock file behind.
  if (mode == Shared && !MayExist(path)) return;
  // Beside the file itself, so that the link and its target share one lock.
  std::string lockPath = ChangedFile(path) + ".lock";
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

bool ReadSimState(SimModule* module, std::string* problem) {
  std::string path = SimStatePath();
  // Refused before opening, since opening a device may do something of its
  // own; the open is non-blocking and checked again, in case it changed.
  struct stat status;
  const char* kind = stat(path.c_str(), &status) == 0 ? IrregularKind(status) : nullptr;
  int descriptor = kind ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!kind && descriptor < 0) {
    *problem = errno == ENOENT ? MissingState(path) : path + ": cannot read: " + SystemError(errno);
    return false;
  }
  if (!kind && fstat(descriptor, &status) == 0) kind = IrregularKind(status);
  if (kind) {
    if (descriptor >= 0) close(descriptor);
    *problem = NotRegular(path, kind);
    return false;
  }
  std::string bytes(MaxStateFileSize() + 1, '\0');
  size_t length = 0;
  int error = 0;
  while (length < bytes.size()) {
    ssize_t got = read(descriptor, &bytes[length], bytes.size() - length);
    if (got > 0) {
      length += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      error = got < 0 ? errno : 0;
      break;
    }
  }
  close(descriptor);
  if (error) {
    *problem = path + ": cannot read: " + SystemError(error);
    return false;
  }
  return FitsStateFile(length, path, problem) &&
         ParseSimState(path, bytes.data(), length, module, problem);
}

// Whether the file a change would replace may be replaced; *existing says
// whether there is one, whose mode and owner the new file then takes.
static bool MayReplace(const std::string& path, const std::string& target, struct stat* existing,
                       bool* exists, std::string* problem) {
  *exists = stat(target.c_str(), existing) == 0;
  if (!*exists && errno != ENOENT) {
    *problem = path + ": cannot read: " + SystemError(errno);
    return false;
  }
  if (!*exists) return true;
  if (const char* kind = IrregularKind(*existing)) {
    *problem = NotRegular(path, kind);
    return false;
  }
  // No write permission at all is read-only also for root, whom access() lets through.
  if ((existing->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *problem = Unchangeable(path, "it is read-only");
    return false;
  }
  if (access(target.c_str(), W_OK) != 0) {
    *problem = Unchangeable(path, SystemError(errno));
    return false;
  }
  return true;
}

static bool WriteWhole(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Replaces the state file by one holding bytes.
static bool WriteStateBytes(const std::string& bytes, std::string* problem) {
  std::string path = SimStatePath(), target = ChangedFile(path), temporary = target + ".tmp";
  struct stat existing;
  bool exists = false;
  if (!MayReplace(path, target, &existing, &exists, problem)) return false;
  int descriptor =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    *problem = temporary + ": cannot write: " + SystemError(errno);
    return false;
  }
  bool written = true;
  if (exists) {
    written = fchmod(descriptor, existing.st_mode & 07777) == 0;
    // Only root may give the file back to its owner; anyone else's change
    // leaves it theirs, as any editor that replaces files does.
    if (written && (existing.st_uid != geteuid() || existing.st_gid != getegid()))
      (void)!fchown(descriptor, existing.st_uid, existing.st_gid);
  }
  written = written && WriteWhole(descriptor, bytes) && fsync(descriptor) == 0;
  int error = errno;
  if (close(descriptor) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    *problem = temporary + ": cannot write: " + SystemError(error);
  } else if (rename(temporary.c_str(), target.c_str()) == 0) {
    return true;
  } else {
    *problem = path + ": cannot replace: " + SystemError(errno);
  }
  unlink(temporary.c_str());
  return false;
}

#endif

bool WriteSimState(const SimModule& module, std::string* problem) {
  return WriteStateBytes(FormatSimState(module), problem);
}

bool LoadSimState(SimState* state) {
  SimStateLock lock(SimStateLock::Shared);
  SimModule module;
  std::string problem;
  if (!ReadSimState(&module, &problem)) return false;
  state->clear();
  for (size_t i = 0; i < simSettingCount; ++i)
    (*state)[simSettings[i].key] = SimSettingText(module, simSettings[i]);
  return true;
}

// Written as it is, flaws and all.
bool SaveSimState(const SimState& state) {
  SimStateLock lock(SimStateLock::Exclusive);
  std::string problem;
  return lock.Problem().empty() && WriteStateBytes(FormatSimState(state), &problem);
}
