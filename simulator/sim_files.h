// The simulator's files as each system handles them, behind the same
// functions as the tool's platform/ is: simulator/linux/sim_files.cpp and
// simulator/win/sim_files.cpp. What both share (the state file's path, lock
// and size, and the words of its problems) is in sim_state_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file named in the environment, as this process opens it: under Wine, a
// Linux absolute path becomes the DOS path Wine shows that file under.
std::string SimFilePath(const std::string& configured);
// A Windows path, such as an image folder's, as this system names it.
bool NativeSimPath(const std::string& windowsPath, std::string* nativePath);
bool CreateSimFolder(const std::string& nativePath);

// False only when nothing at all lies at path.
bool SimFileMayExist(const std::string& path);
// The file a change of path replaces: where the path leads once links are
// followed, also to a file that does not exist yet.
std::string ChangedSimFile(const std::string& path);
// Locks the file at lockPath (made if missing), shared or exclusive, and
// keeps its descriptor or handle in *held; on failure, *why is the system's
// reason. Unlocking -1, which is neither, does nothing.
bool LockSimFile(const std::string& lockPath, bool exclusive, intptr_t* held, std::string* why);
void UnlockSimFile(intptr_t held);
// Reads at most `most` bytes of the file at path, which must be a regular file.
bool ReadSimFile(const std::string& path, size_t most, std::string* bytes, std::string* problem);
// Replaces the file path leads to by a whole new one holding bytes, renamed
// over it, as an edit of that file would: see sim_state_file.cpp.
bool ReplaceSimFile(const std::string& path, const std::string& bytes, std::string* problem);

// The problems both systems word alike, about the state file at path.
std::string MissingStateProblem(const std::string& path);
std::string NotRegularProblem(const std::string& path, const char* kind);
std::string UnchangeableProblem(const std::string& path, const std::string& why);
