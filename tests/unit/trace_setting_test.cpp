#include <gtest/gtest.h>

#include "library_trace.h"

namespace {

struct SettingCase {
  const char* value;  // null: unset
  TraceSetting setting;
};

// Words in any case; anything else, near misses included, is not taken for
// one of them.
const SettingCase kSettings[] = {
    {nullptr, TraceSetting::Off},
    {"", TraceSetting::Off},
    {"0", TraceSetting::Off},
    {"no", TraceSetting::Off},
    {"False", TraceSetting::Off},
    {"OFF", TraceSetting::Off},
    {"1", TraceSetting::On},
    {"yes", TraceSetting::On},
    {"TRUE", TraceSetting::On},
    {"oN", TraceSetting::On},
    {"2", TraceSetting::Unrecognised},
    {"y", TraceSetting::Unrecognised},
    {"yess", TraceSetting::Unrecognised},
    {"on ", TraceSetting::Unrecognised},
    {" 1", TraceSetting::Unrecognised},
    {"enabled", TraceSetting::Unrecognised},
};

TEST(TraceSetting, ReadsEachValue) {
  for (const SettingCase& c : kSettings) {
    EXPECT_EQ(c.setting, ReadTraceSetting(c.value)) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
