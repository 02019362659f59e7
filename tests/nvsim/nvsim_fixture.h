// Test fixture: the nvsim program started on a socket in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "nvsim_process.h"

namespace nvkit::sim::testing {

class NvsimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nvsim-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    socket_ = (dir_ / "bus.sock").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Starts nvsim on our socket; true once it printed the socket line.
  bool Launch(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--exit-with-parent", "--socket", socket_});
    if (!process_.Start(arguments)) return false;
    const auto line = process_.FirstLine(std::chrono::seconds(10));
    EXPECT_EQ(line, "NV_VHID_SOCKET=" + socket_) << process_.ErrorOutput();
    return line.has_value();
  }

  std::filesystem::path dir_;
  std::string socket_;
  NvsimProcess process_;
};

}  // namespace nvkit::sim::testing
