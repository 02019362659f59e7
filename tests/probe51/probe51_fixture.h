// An 8051 probe with its chip on a real virtual HID bus, and what the tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "image/image.h"
#include "sim/probe51/command_codes51.h"
#include "sim/probe51/harness/probe51_on_bus.h"

namespace nvkit::sim::testing {

namespace code51 = probe51;
using harness::Adapter51Client;
using harness::Probe51OnBus;
using harness::Probe51Setup;
using harness::Report51;

inline std::vector<uint8_t> AddressFields(uint16_t address) {
  return {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

class Probe51Test : public ::testing::Test {
 protected:
  explicit Probe51Test(Probe51Setup setup = {}) : bench_(std::move(setup)) {}
  void SetUp() override { ASSERT_TRUE(bench_.Ready()) << bench_.Error(); }

  Adapter51Client& Client() { return bench_.Client(); }
  mcs51::Mcs51Target& Target() { return bench_.Target(); }
  Probe51OnBus& Bench() { return bench_; }

  // Places an SDCC-built fixture in code flash through the back door.
  void LoadProgram(const char* hexFile) {
    const image::ReadResult image = image::ReadImageFile(hexFile, image::Format::kIntelHex);
    ASSERT_TRUE(image) << image.error;
    for (const image::Segment& segment : image.image->segments)
      ASSERT_TRUE(Target().LoadFlash(segment.address, segment.bytes));
  }
  // The status reply (0x10 running, 0x11 halted in byte 3).
  Report51 Status() {
    const auto reply = Client().Exchange(code51::kQueryStatus, {}, {0x10, 0x11});
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Report51{});
  }
  // Lets a running chip execute at least `instructions` (well past the start-up code, say)
  // before the test halts it: a halt right after the run may come before anything ran.
  void RunPast(uint64_t instructions) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Target().InstructionCount() < instructions &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(Target().InstructionCount(), instructions);
  }
  static uint16_t StatusPc(const Report51& status) {
    return static_cast<uint16_t>(status[8] << 8 | status[9]);
  }

 private:
  Probe51OnBus bench_;
};

}  // namespace nvkit::sim::testing
