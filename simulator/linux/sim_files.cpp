// The simulator's files on Linux: image folders under the drive folders of
// KIVMOD_DRIVE_ROOT, and the state file read, locked (flock) and replaced
// with the system's calls.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drive_paths.h"
#include "sim_files.h"

std::string SimFilePath(const std::string& configured) { return configured; }

bool NativeSimPath(const std::string& windowsPath, std::string* nativePath) {
  char mapped[4096];
  if (!MapDrivePath(windowsPath.c_str(), mapped, sizeof mapped)) return false;
  *nativePath = mapped;
  return true;
}

bool CreateSimFolder(const std::string& nativePath) {
  return mkdir(nativePath.c_str(), 0777) == 0 || errno == EEXIST;
}

static std::string SystemError(int error) { return strerror(error); }

bool SimFileMayExist(const std::string& path) {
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

// Follows symbolic links by hand, since the file they lead to (init
// through a link) may not exist yet.
std::string ChangedSimFile(const std::string& path) {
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

bool LockSimFile(const std::string& lockPath, bool exclusive, intptr_t* held, std::string* why) {
  int descriptor =
      open(lockPath.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CREAT | O_CLOEXEC, 0666);
  int locked = -1;
  if (descriptor >= 0) {
    do {
      locked = flock(descriptor, exclusive ? LOCK_EX : LOCK_SH);
    } while (locked != 0 && errno == EINTR);
  }
  if (locked == 0) {
    *held = descriptor;
    return true;
  }
  int error = errno;
  if (descriptor >= 0) close(descriptor);
  *why = SystemError(error);
  return false;
}

void UnlockSimFile(intptr_t held) {
  if (held >= 0) close(static_cast<int>(held));  // and with it the lock
}

bool ReadSimFile(const std::string& path, size_t most, std::string* bytes, std::string* problem) {
  // Refused before opening, since opening a device may do something of its
  // own; the open is non-blocking and checked again, in case it changed.
  struct stat status;
  const char* kind = stat(path.c_str(), &status) == 0 ? IrregularKind(status) : nullptr;
  int descriptor = kind ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!kind && descriptor < 0) {
    *problem =
        errno == ENOENT ? MissingStateProblem(path) : path + ": cannot read: " + SystemError(errno);
    return false;
  }
  if (!kind && fstat(descriptor, &status) == 0) kind = IrregularKind(status);
  if (kind) {
    if (descriptor >= 0) close(descriptor);
    *problem = NotRegularProblem(path, kind);
    return false;
  }
  bytes->assign(most, '\0');
  size_t length = 0;
  int error = 0;
  while (length < most) {
    ssize_t got = read(descriptor, &(*bytes)[length], most - length);
    if (got > 0) {
      length += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      error = got < 0 ? errno : 0;
      break;
    }
  }
  close(descriptor);
  bytes->resize(length);
  if (!error) return true;
  *problem = path + ": cannot read: " + SystemError(error);
  return false;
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
    *problem = NotRegularProblem(path, kind);
    return false;
  }
  // No write permission at all is read-only also for root, whom access() lets through.
  if ((existing->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    *problem = UnchangeableProblem(path, "it is read-only");
    return false;
  }
  if (access(target.c_str(), W_OK) != 0) {
    *problem = UnchangeableProblem(path, SystemError(errno));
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

bool ReplaceSimFile(const std::string& path, const std::string& bytes, std::string* problem) {
  std::string target = ChangedSimFile(path), temporary = target + ".tmp";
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
