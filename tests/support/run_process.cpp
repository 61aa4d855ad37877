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

// The signal a request asks for, sent once when its moment has come; true
// once it is sent or when none is asked for.
bool SignalWhenDue(const RunRequest& request, pid_t child, bool* sent) {
  if (*sent || request.signal == 0) return true;
  if (request.signalWhen && !request.signalWhen()) return false;
  kill(child, request.signal);
  *sent = true;
  return true;
}

// How long poll may wait: until the deadline, or for ever without one;
// while a signal is still to be sent, a moment, to ask again.
int WaitForOutput(bool hasDeadline, Clock::time_point deadline, bool signalDone) {
  int left = MillisecondsLeft(hasDeadline, deadline);
  if (signalDone) return left;
  return left < 0 || left > 20 ? 20 : left;
}

// Reads standard output until the program closes it, the reader's limit is
// reached or the deadline passes, and sends the signal asked for when it is
// due; false when the deadline passed.
bool ReadOutput(const RunRequest& request, int pipe, pid_t child, bool hasDeadline,
                Clock::time_point deadline, bool* signalSent, std::string* output) {
  char buffer[65536];
  while (output->size() < request.readLimit) {
    bool due = SignalWhenDue(request, child, signalSent);
    pollfd ready = {pipe, POLLIN, 0};
    int waited = poll(&ready, 1, WaitForOutput(hasDeadline, deadline, due));
    if (waited == 0) {
      if (hasDeadline && Clock::now() >= deadline) return false;
      continue;
    }
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0) return true;
    ssize_t got = read(pipe, buffer, std::min(sizeof buffer, request.readLimit - output->size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    output->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Waits for the program to end, sending the signal asked for when it is
// due; false when the deadline passed first.
bool WaitForEnd(const RunRequest& request, pid_t child, bool hasDeadline,
                Clock::time_point deadline, bool* signalSent, int* status) {
  for (;;) {
    bool due = SignalWhenDue(request, child, signalSent);
    pid_t ended = waitpid(child, status, hasDeadline || !due ? WNOHANG : 0);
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
  if (request.outputFile.empty()) {
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, request.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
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
  bool signalSent = false;
  bool inTime =
      ReadOutput(request, output[0], child, hasDeadline, deadline, &signalSent, &result.output);
  close(output[0]);
  int status = 0;
  inTime = inTime && WaitForEnd(request, child, hasDeadline, deadline, &signalSent, &status);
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
