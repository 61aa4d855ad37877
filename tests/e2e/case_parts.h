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

// The test run's Wine prefix, booted on first use for programs of `bits`
// bits; each case points its drive D: at the case's own folder.
std::string WinePrefix(int bits = 64);
// A Wine prefix whose wineserver runs without privileges: the server opens
// the files its programs ask for, so it must be as bound by permissions as
// they are.
std::string UnprivilegedWinePrefix(void);
// `argv` run without privileges: as root, with every capability dropped
// (through setpriv).
std::vector<std::string> WithoutPrivileges(const std::vector<std::string>& argv);
