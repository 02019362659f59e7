// Test fixture: a probe on the bus, connected, with helpers to place code and read state.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/probe/harness/probe_on_bus.h"

namespace nvkit::sim::testing {

using harness::AdapterClient;
using harness::BlockMode;
using harness::CallRegisters;
using harness::Payload;
using harness::ProbeOnBus;
using harness::ProbeSetup;

// Command codes as the host sends them.
namespace code {
constexpr uint16_t kIdentify = 0x0001;
constexpr uint16_t kReadRegValue = 0x0005;
constexpr uint16_t kMemoryRead = 0x0006;
constexpr uint16_t kStatusQuery = 0x000A;
constexpr uint16_t kRunCommand = 0x000D;
constexpr uint16_t kHaltReset = 0x8002;
constexpr uint16_t kConnect = 0x8003;
constexpr uint16_t kDisconnect = 0x8004;
constexpr uint16_t kWriteRegValue = 0x8005;
constexpr uint16_t kMemoryWrite = 0x8006;
constexpr uint16_t kBreakpointComparator = 0x8008;
constexpr uint16_t kGo = 0x800A;
constexpr uint16_t kStop = 0x800B;
constexpr uint16_t kSingleStep = 0x800C;
constexpr uint16_t kSetSwdClock = 0x800F;
constexpr uint16_t kRunningReset = 0x8010;
}  // namespace code

constexpr uint32_t kRamBase = 0x20000000;
constexpr uint32_t kDfsr = 0xE000ED30;
constexpr uint32_t kDfsrBkpt = 1u << 1;
constexpr uint32_t kDfsrDwtTrap = 1u << 2;
constexpr uint32_t kDfsrVCatch = 1u << 3;

// Test name suffix for suites run in both block modes.
inline std::string BlockModeName(const ::testing::TestParamInfo<BlockMode>& mode) {
  return mode.param == BlockMode::kCombined ? "Combined" : "ThreeStep";
}

class ConnectedProbe : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }

  // Replaces the bench with one built from `setup` and connects.
  void Start(const ProbeSetup& setup) {
    bench_.reset();
    bench_ = std::make_unique<ProbeOnBus>(setup);
    ASSERT_TRUE(bench_->Ready()) << bench_->Error();
    ASSERT_TRUE(Client().Exchange(code::kConnect));
  }

  AdapterClient& Client() { return bench_->Client(); }
  CortexMTarget& Target() { return bench_->Target(); }
  ProbeOnBus& Bench() { return *bench_; }

  // Sets PC and xPSR (Thumb) of the halted core through WriteRegValue.
  void SetPc(uint32_t pc) {
    const uint32_t values[] = {pc, 0x01000000};
    ASSERT_TRUE(Client().WriteRegisters(15, values));
  }
  uint32_t Register(uint8_t number) {
    auto values = Client().ReadRegisters(number, 1);
    EXPECT_TRUE(values.has_value()) << "register " << int{number};
    return values ? values->front() : 0xDEADBEEF;
  }

 private:
  std::unique_ptr<ProbeOnBus> bench_;
};

}  // namespace nvkit::sim::testing
