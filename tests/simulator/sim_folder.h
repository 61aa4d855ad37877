// A scratch folder for each test of the simulator: the state file and the
// drives (D: is <folder>/root/drive_d) live there, and the environment
// points the simulator at them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "read_file.h"

class SimFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("kivmod-sim-" + std::to_string(getpid()) + "-" + test->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "root" / "drive_d");
    setenv("QCWWAN_SIM_STATE", StatePath().c_str(), 1);
    setenv("KIVMOD_DRIVE_ROOT", (folder_ / "root").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QCWWAN_SIM_STATE");
    unsetenv("KIVMOD_DRIVE_ROOT");
    std::filesystem::remove_all(folder_);
  }

  std::string StatePath(void) const { return (folder_ / "qcwwan-sim.state").string(); }
  void WriteState(const std::string& bytes) {
    std::ofstream(StatePath(), std::ios::binary) << bytes;
  }
  std::string StateBytes(void) const { return ReadFile(StatePath()); }

  std::filesystem::path folder_;
};
