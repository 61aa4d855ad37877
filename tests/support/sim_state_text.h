// The simulator's state as the tests see it: text, one value per key, which
// they write by hand (flawed too) and read back through the simulator's own
// reading and writing of the state file.
#pragma once

#include <map>
#include <string>

#include "sim_state.h"

typedef std::map<std::string, std::string> SimState;
// Every setting of the simulator's table at its default.
SimState DefaultSimState(void);
// The bytes of a state file, one line per key in the order of the keys, as
// the simulator writes it; whatever the values, flawed ones too.
std::string FormatSimState(const SimState& state);
// The default state's bytes with one setting's value replaced, or left out.
std::string DefaultsWith(const std::string& key, const std::string& value);
std::string DefaultsWithout(const std::string& key);
// The line of the state file that holds a setting, counted from 1: the
// file holds the settings in the order of their keys.
size_t LineOfSetting(const std::string& key);
// Each under a lock of its own. A state is saved as it is, flaws and all.
bool LoadSimState(SimState* state);
bool SaveSimState(const SimState& state);
// Whether a value could be set for a setting; if not, what is wrong with it
// (without the key).
bool CheckSimSetting(const std::string& key, const std::string& value, std::string* problem);

// Whether two modules hold the same value of every setting of the table, as
// read and as spelled.
bool SameSimModule(const SimModule& a, const SimModule& b);
// A valid value of the setting other than its default, spelled as a person
// might (a status with a leading zero, a descriptor with wide spaces).
std::string OtherSimValue(const SimSetting& setting);
