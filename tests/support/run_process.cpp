#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "read_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// A file of the runner's own for standard error, when the caller names none;
// "" when none can be made.
std::string OwnErrorsFile(void) {
  std::string path = (std::filesystem::temp_directory_path() / "kivmod-errors-XXXXXX").string();
  int file = mkstemp(&path[0]);
  if (file < 0) return "";
  close(file);
  return path;
}

// How long poll may wait: until the deadline, or for ever without one.
int MillisecondsLeft(bool hasDeadline, Clock::time_point deadline) {
  if (!hasDeadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Reads standard output until the program closes it, the reader's limit is
// reached or the deadline passes; false when the deadline passed.
bool ReadOutput(int pipe, size_t readLimit, bool hasDeadline, Clock::time_point deadline,
                std::string* output) {
  char buffer[65536];
  while (output->size() < readLimit) {
    pollfd ready = {pipe, POLLIN, 0};
    int waited = poll(&ready, 1, MillisecondsLeft(hasDeadline, deadline));
    if (waited == 0) return false;
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) return true;
    ssize_t got = read(pipe, buffer, std::min(sizeof buffer, readLimit - output->size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    output->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Waits for the program to end; false when the deadline passed first.
bool WaitForEnd(pid_t child, bool hasDeadline, Clock::time_point deadline, int* status) {
  for (;;) {
    pid_t ended = waitpid(child, status, hasDeadline ? WNOHANG : 0);
    if (ended == child) return true;
    if (ended < 0 && errno != EINTR) return true;
    if (hasDeadline && Clock::now() >= deadline) return false;
    if (ended == 0) usleep(10000);
  }
}

}  // namespace

RunResult RunProcess(const RunRequest& request) {
  if (request.argv.empty()) return {"", -1, "nothing to run"};
  std::vector<char*> argv = Pointers(request.argv), env = Pointers(request.environment);
  const bool ownErrorsFile = request.errorsFile.empty();
  const std::string errorsFile = ownErrorsFile ? OwnErrorsFile() : request.errorsFile;
  if (errorsFile.empty()) return {"", -1, "cannot make a file for standard error"};
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    if (ownErrorsFile) remove(errorsFile.c_str());
    return {"", -1, "cannot make a pipe"};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!request.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
  }
  pid_t child;
  int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (failed) {
    close(output[0]);
    if (ownErrorsFile) remove(errorsFile.c_str());
    return {"", -1, "cannot start " + request.argv[0] + ": " + strerror(failed)};
  }

  const bool hasDeadline = request.timeoutSeconds > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  RunResult result{"", -1, ""};
  bool inTime = ReadOutput(output[0], request.readLimit, hasDeadline, deadline, &result.output);
  close(output[0]);
  int status = 0;
  inTime = inTime && WaitForEnd(child, hasDeadline, deadline, &status);
  if (!inTime) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  result.errors = ReadFile(errorsFile);
  if (ownErrorsFile) remove(errorsFile.c_str());
  if (!inTime) {
    result.errors += request.argv[0] + " did not finish within " +
                     std::to_string(request.timeoutSeconds) + " seconds\n";
    return result;
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return result;
}

std::vector<std::string> CurrentEnvironment(void) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  return env;
}
