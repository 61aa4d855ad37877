// Running a program from a test and collecting what it did: the one way the
// end-to-end and simulator tests start the programs they check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RunRequest {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::vector<std::string> environment;  // its whole environment, NAME=value each
  std::string folder;                    // its working folder; "" keeps the test's
  // Standard error goes to this file, read back into RunResult::errors once
  // the program has ended; "" uses a file of the runner's own. A file, not a
  // second pipe, so that a program writing much to both never waits on a
  // pipe nobody is reading.
  std::string errorsFile;
  // A reader that goes away after this many bytes of standard output closes
  // the pipe then, as `program | head -c N` would.
  size_t readLimit = SIZE_MAX;
  // A program still running after this many seconds is killed and the run
  // fails (a state that blocks its reader, a FIFO); 0 waits as long as it takes.
  int timeoutSeconds = 0;
  // Standard output goes to this file (/dev/full, say) instead of the pipe;
  // RunResult::output is then empty.
  std::string outputFile;
  // With a signal, sent to the program once `signalWhen` holds, asked
  // every 20 ms while it runs (as Ctrl+C in a terminal would be sent).
  int signal = 0;
  std::function<bool(void)> signalWhen;
};

struct RunResult {
  std::string output;  // standard output, as far as it was read
  // Its exit status; 1000 + the signal that ended it; -1 when it could not
  // start or was killed at the deadline (`errors` then says which).
  int exitCode;
  std::string errors;  // standard error
};

// Standard input is /dev/null.
RunResult RunProcess(const RunRequest& request);

// The test's own environment, NAME=value each.
std::vector<std::string> CurrentEnvironment(void);
