// What the parts of KivmodCase share among themselves; cases include
// kivmod_case.h alone.
#pragma once

#include <string>
#include <vector>

#include "run_process.h"

// Runs a program in `folder`, its standard error kept in folder/stderr.txt;
// `how` gives the rest of the request (where its output goes, a signal).
RunResult RunInFolder(const std::string& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, size_t readLimit = SIZE_MAX,
                      const RunRequest& how = RunRequest());

// The test run's Wine prefix, booted on first use; each case points its
// drive D: at the case's own folder.
std::string WinePrefix(void);
// Wine runs only as the owner of its prefix, so nobody has one of its own.
std::string NobodysWinePrefix(void);
// `argv` run as the unprivileged user nobody, through setpriv.
std::vector<std::string> AsNobody(const std::vector<std::string>& argv);
