// Every fault the bus can inject during a memory read: a failure the IDE is told about (never a
// success with wrong data), the session ended once, no hang, and a new session that works.
#include <gtest/gtest.h>

#include "driver51_on_simulator.h"

namespace nvkit::nvprobe51::testing {
namespace {

class Faults51 : public ::testing::TestWithParam<WireFault> {};

TEST_P(Faults51, EndInTheSpecifiedFailure) {
  const WireFault& c = GetParam();
  Sim51Setup setup;
  setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
  Driver51OnSimulator sim(setup);
  ASSERT_EQ(sim.Connect(), 0);
  sim.Bus().AddFault(RuleOf(c, 2));  // the second chunk of the read

  const Access51 read = Read51(sim.Driver(), 0xFF000000, 100);
  sim.Pump();
  if (c.harmless) {
    EXPECT_EQ(read.result, static_cast<uint32_t>(AG_MEM_OK));
    EXPECT_EQ(read.bytes[0], 0x02);
    EXPECT_EQ(sim.SessionEnds(), 0);
    return;
  }
  EXPECT_EQ(read.result, static_cast<uint32_t>(AG_MEM_READ_FAILED));
  EXPECT_EQ(read.range.result, 0xFF000000u);  // the failing piece
  EXPECT_TRUE(sim.Driver().Fatal());
  EXPECT_EQ(sim.SessionEnds(), 1);
  ASSERT_EQ(sim.Lines().size(), 1u);
  EXPECT_EQ(sim.Lines()[0].rfind("*** Error: Read code: ", 0), 0u) << sim.Lines()[0];

  sim.Bus().ClearFaults();
  EXPECT_EQ(sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_PROBE_ADAPTER), 0);
  ASSERT_EQ(sim.Connect(), 0);
  const Access51 again = Read51(sim.Driver(), 0xFF000000, 100);
  EXPECT_EQ(again.result, static_cast<uint32_t>(AG_MEM_OK));
  EXPECT_EQ(again.bytes[0], 0x02);
}

INSTANTIATE_TEST_SUITE_P(BusFaults, Faults51, ::testing::ValuesIn(WireFaults()),
                         [](const ::testing::TestParamInfo<WireFault>& test) {
                           return test.param.name;
                         });

}  // namespace
}  // namespace nvkit::nvprobe51::testing
