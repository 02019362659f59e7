// AG_RegAcc and AG_AllReg against the simulated target: values as the core holds them, writes
// that reach it without disturbing the other registers, the Thumb mirror, refusals.
#include <gtest/gtest.h>

#include "driver_on_simulator.h"
#include "frame/register_access.h"
#include "link/commands.h"

namespace nvkit::e2e {
namespace {

// Register index of xPSR in the driver's numbering; kThumb is its bit 24.
constexpr uint32_t kXpsr = 16;
constexpr uint32_t kThumb = 1u << 24;

class Registers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(simulator.Connect(), 0);
    // Clears the record of the connect's reports, so Recorder().Commands() in a test holds only
    // that test's exchanges.
    simulator.Recorder().Clear();
  }
  // A failed read is an EXPECT rather than an assertion, so the test goes on and the zeroed value
  // reads back as 0.
  uint32_t Read(uint32_t index) {
    AgValue value{};
    EXPECT_EQ(nvprobe::RegisterAccess(simulator.Driver(), AG_REG_READ, index, &value), 0u);
    return value.u32;
  }
  uint32_t Write(uint32_t index, uint32_t word) {
    AgValue value{};
    value.u32 = word;
    return nvprobe::RegisterAccess(simulator.Driver(), AG_REG_WRITE, index, &value);
  }
  // Reads the simulated core directly, bypassing the driver and its cache, to check what a driver
  // write really reached.
  uint32_t Core(uint32_t selector) {
    uint32_t value = 0;
    EXPECT_TRUE(simulator.Target().ReadCoreRegister(selector, value));
    return value;
  }

  DriverOnSimulator simulator;
};

TEST_F(Registers, ReadsGiveTheCoresValuesAndIndex1280IsThePc) {
  for (uint32_t n = 0; n <= 12; ++n) {
    ASSERT_TRUE(simulator.Target().WriteCoreRegister(n, 0x1000 + n));
  }
  // The register cache still holds the values read at connect; invalidating it makes the reads
  // below fetch R0-R12 from the core.
  simulator.Init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
  for (uint32_t n = 0; n <= 12; ++n) EXPECT_EQ(Read(n), 0x1000 + n) << "R" << n;
  EXPECT_EQ(Read(AG_REG_PC), Read(15));
  EXPECT_EQ(Read(AG_REG_PC), Core(sim::kRegPC));
  EXPECT_EQ(simulator.ProgramCounter(), Core(sim::kRegPC));
  EXPECT_EQ(Read(kXpsr), Core(sim::kRegXPSR));
}

TEST_F(Registers, WriteReachesTheCoreAndKeepsTheOthers) {
  // The cache still holds the values read at connect; the core's R1 has changed since.
  ASSERT_TRUE(simulator.Target().WriteCoreRegister(1, 0x11111111));
  ASSERT_EQ(Write(0, 0xCAFEF00D), 0u);
  EXPECT_EQ(Core(0), 0xCAFEF00Du);
  EXPECT_EQ(Core(1), 0x11111111u) << "a stale cache word must not be written back";
  EXPECT_EQ(Read(0), 0xCAFEF00Du);
  EXPECT_EQ(Read(1), 0x11111111u);
}

TEST_F(Registers, XpsrThumbBitIsMirroredIntoTheDebugStateFlags) {
  const uint32_t xpsr = Read(kXpsr);
  ASSERT_NE(simulator.DebugState().flags & AG_STATE_THUMB, 0u);
  // Clearing bit 24 through the driver must reach both the core and the Thumb flag of the IDE's
  // debug state; setting it again restores both.
  ASSERT_EQ(Write(kXpsr, xpsr & ~kThumb), 0u);
  EXPECT_EQ(simulator.DebugState().flags & AG_STATE_THUMB, 0u);
  EXPECT_EQ(Core(sim::kRegXPSR) & kThumb, 0u);
  ASSERT_EQ(Write(kXpsr, xpsr | kThumb), 0u);
  EXPECT_NE(simulator.DebugState().flags & AG_STATE_THUMB, 0u);
  EXPECT_EQ(Read(kXpsr), xpsr | kThumb);
}

TEST_F(Registers, AllRegisterBlockRoundTrip) {
  RgARMCM core{};
  ASSERT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_READ, &core), 0u);
  EXPECT_EQ(core.r[15], Core(sim::kRegPC));
  EXPECT_EQ(core.msp, Core(sim::kRegMSP));
  for (uint32_t n = 0; n <= 12; ++n) core.r[n] = 0xA0000000 | n;
  core.psp = 0x20000400;
  core.primask = 1;
  ASSERT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_WRITE, &core), 0u);
  for (uint32_t n = 0; n <= 12; ++n) EXPECT_EQ(Core(n), 0xA0000000 | n);
  EXPECT_EQ(Core(sim::kRegPSP), 0x20000400u);
  // PRIMASK is expected in the low byte of the special-register word.
  EXPECT_EQ(Core(sim::kRegSpecial) & 0xFF, 1u);

  RgARMCM again{};
  ASSERT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_READ, &again), 0u);
  EXPECT_EQ(again.r[7], 0xA0000007u);
  EXPECT_EQ(again.primask, 1);
  uint32_t ignored[40]{};
  // A mode other than read or write is answered with 3.
  EXPECT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), 3, ignored), 3u);
}

// R13 is the active stack pointer: writing it (as SP, through either interface) moves MSP or
// PSP as CONTROL.SPSEL selects, and writing the active one moves SP.
TEST_F(Registers, StackPointerWritesReachTheActiveStackPointer) {
  struct Case {
    const char* name;
    bool processStack;
    uint32_t index;   // written through AG_RegAcc; AG_REG_CORE_LAST + 1: R13 through AG_AllReg
    uint32_t active;  // the selector that must hold the value
  };
  constexpr uint32_t kThroughAllReg = AG_REG_CORE_LAST + 1;
  const Case cases[] = {
      {"R13 on the main stack", false, 13, sim::kRegMSP},
      {"R13 on the process stack", true, 13, sim::kRegPSP},
      {"MSP on the main stack", false, 17, sim::kRegMSP},
      {"PSP on the process stack", true, 18, sim::kRegPSP},
      {"R13 in the block on the main stack", false, kThroughAllReg, sim::kRegMSP},
      {"R13 in the block on the process stack", true, kThroughAllReg, sim::kRegPSP},
  };
  // Each case first lowers the value by 0x40 (0x20000EC0, then 0x20000E80, and so on), so it
  // differs from the previous case and from the MSP and PSP set below.
  uint32_t value = 0x20000F00;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    value -= 0x40;
    ASSERT_TRUE(simulator.Target().WriteCoreRegister(sim::kRegMSP, 0x20000800));
    ASSERT_TRUE(simulator.Target().WriteCoreRegister(sim::kRegPSP, 0x20000600));
    // 0x02000000 makes the process stack active and 0 the main one; the invalidate after it drops
    // any cached stack pointers.
    ASSERT_TRUE(
        simulator.Target().WriteCoreRegister(sim::kRegSpecial, c.processStack ? 0x02000000 : 0));
    simulator.Init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
    if (c.index == kThroughAllReg) {
      RgARMCM core{};
      ASSERT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_READ, &core), 0u);
      core.r[13] = value;
      ASSERT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_WRITE, &core), 0u);
    } else {
      ASSERT_EQ(Write(c.index, value), 0u);
    }
    // The written value must show as R13, in the stack pointer the case names, and through the
    // driver again.
    EXPECT_EQ(Core(13), value);
    EXPECT_EQ(Core(c.active), value);
    EXPECT_EQ(Read(13), value);
  }
}

TEST_F(Registers, RefusedWhileTheTargetRunsWithoutAnyExchange) {
  // The last word of RAM gets the loop bytes, and the PC points there, so Go leaves the target
  // running.
  const uint32_t loop = kRamBase + kRamSize - 4;
  ASSERT_TRUE(simulator.Target().WriteMemory(loop, std::vector<uint8_t>{0xFE, 0xE7, 0xFE, 0xE7}));
  ASSERT_TRUE(simulator.Target().WriteCoreRegister(sim::kRegPC, loop));
  ASSERT_TRUE(nvprobe::Go(simulator.Driver().Link()));
  simulator.Recorder().Clear();
  AgValue value{};
  // While the target runs, both register calls answer 1, and the empty record shows they sent
  // nothing to the adapter.
  EXPECT_EQ(nvprobe::RegisterAccess(simulator.Driver(), AG_REG_READ, 0, &value), 1u);
  RgARMCM core{};
  EXPECT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_READ, &core), 1u);
  EXPECT_TRUE(simulator.Recorder().Commands().empty());
  ASSERT_TRUE(nvprobe::Stop(simulator.Driver().Link()));
}

TEST_F(Registers, AFailedWriteIsFatal) {
  RgARMCM core{};
  ASSERT_EQ(nvprobe::AllRegisterAccess(simulator.Driver(), AG_ALL_READ, &core), 0u);
  // Refuses the first output report from here on, which is the register write's request.
  simulator.AddFault(sim::ReportKind::Output, 1, sim::FaultAction::Refuse);
  EXPECT_EQ(Write(2, 5), 1u);
  // Pumping delivers the posted session-closed message, so the counts below include it.
  simulator.Pump();
  EXPECT_EQ(simulator.BoxTexts(),
            std::vector<std::string>{"SWD_SetARMRegs->WriteRegValue failed.\nWriteRegValue "
                                     "(0x8005): output report not accepted (0 of 65 bytes)\n"});
  EXPECT_EQ(simulator.Lines(), std::vector<std::string>{"Internal DLL Error\n"});
  EXPECT_EQ(simulator.SessionClosedMessages(), 1);
  AgValue value{};
  // After the fatal failure even a register read answers 1.
  EXPECT_EQ(nvprobe::RegisterAccess(simulator.Driver(), AG_REG_READ, 0, &value), 1u);
}

}  // namespace
}  // namespace nvkit::e2e
