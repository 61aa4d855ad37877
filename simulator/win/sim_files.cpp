// The simulator's files on Windows (and under Wine): image folders are the
// Windows paths themselves, and the state file is read, locked (LockFileEx)
// and replaced with the system's calls.
#include <windows.h>

#include "sim_files.h"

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

bool NativeSimPath(const std::string& windowsPath, std::string* nativePath) {
  *nativePath = windowsPath;
  return true;
}

bool CreateSimFolder(const std::string& nativePath) {
  return CreateDirectoryA(nativePath.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

static std::string WindowsError(DWORD error) { return "Windows error " + std::to_string(error); }

bool SimFileMayExist(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::string ChangedSimFile(const std::string& path) {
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

// A HANDLE held as a number: INVALID_HANDLE_VALUE is -1.
bool LockSimFile(const std::string& lockPath, bool exclusive, intptr_t* held, std::string* why) {
  HANDLE handle = CreateFileA(lockPath.c_str(), GENERIC_READ | (exclusive ? GENERIC_WRITE : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED whole = {};
  if (handle != INVALID_HANDLE_VALUE &&
      LockFileEx(handle, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &whole)) {
    *held = reinterpret_cast<intptr_t>(handle);
    return true;
  }
  DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  *why = WindowsError(error);
  return false;
}

void UnlockSimFile(intptr_t held) {
  HANDLE handle = reinterpret_cast<HANDLE>(held);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole = {};
  UnlockFileEx(handle, 0, 1, 0, &whole);
  CloseHandle(handle);
}

bool ReadSimFile(const std::string& path, size_t most, std::string* bytes, std::string* problem) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *problem = NotRegularProblem(path, "a folder");
    return false;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? MissingStateProblem(path)
                   : path + ": cannot read: " + WindowsError(error);
    return false;
  }
  if (const char* kind = IrregularKind(file)) {
    CloseHandle(file);
    *problem = NotRegularProblem(path, kind);
    return false;
  }
  bytes->assign(most, '\0');
  size_t length = 0;
  DWORD got = 0;
  bool read = true;
  while (length < most &&
         (read = ReadFile(file, &(*bytes)[length], static_cast<DWORD>(most - length), &got,
                          nullptr) != 0) &&
         got > 0)
    length += got;
  DWORD error = GetLastError();
  CloseHandle(file);
  bytes->resize(length);
  if (read) return true;
  *problem = path + ": cannot read: " + WindowsError(error);
  return false;
}

bool ReplaceSimFile(const std::string& path, const std::string& bytes, std::string* problem) {
  std::string target = ChangedSimFile(path), temporary = target + ".tmp";
  DWORD attributes = GetFileAttributesA(path.c_str());
  bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) && !folder) {
    *problem = UnchangeableProblem(path, "it is read-only");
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
    *problem = NotRegularProblem(path, kind);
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
