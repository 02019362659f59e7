// Every fault the bus can inject during a memory read: a failure the IDE is told about (never a
// success with wrong data), the session ended once, no hang, and a new session that works.
#include <gtest/gtest.h>

#include "driver51_on_simulator.h"

namespace nvkit::nvprobe51::testing {
namespace {

struct FaultCase {
  const char* name;
  sim::ReportKind kind;
  sim::FaultAction action;
  bool readSucceeds;  // a delay within the reply time-out is no failure
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class Faults51 : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults51, EndInTheSpecifiedFailure) {
  const FaultCase& c = GetParam();
  Sim51Setup setup;
  setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
  Driver51OnSimulator sim(setup);
  ASSERT_EQ(sim.Connect(), 0);
  sim::FaultRule rule;
  rule.kind = c.kind;
  rule.action = c.action;
  rule.nth = 2;  // the second chunk of the read
  rule.delayMs = 300;
  sim.Bus().AddFault(rule);

  const Access51 read = Read51(sim.Driver(), 0xFF000000, 100);
  sim.Pump();
  if (c.readSucceeds) {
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

INSTANTIATE_TEST_SUITE_P(
    BusFaults, Faults51,
    ::testing::Values(
        FaultCase{"RequestDropped", sim::ReportKind::Output, sim::FaultAction::Drop, false},
        FaultCase{"RequestCorrupted", sim::ReportKind::Output, sim::FaultAction::Corrupt, false},
        FaultCase{"RequestRefused", sim::ReportKind::Output, sim::FaultAction::Refuse, false},
        FaultCase{"ReplyDropped", sim::ReportKind::Input, sim::FaultAction::Drop, false},
        FaultCase{"ReplyCorrupted", sim::ReportKind::Input, sim::FaultAction::Corrupt, false},
        FaultCase{"ReplyDelayed", sim::ReportKind::Input, sim::FaultAction::Delay, true},
        FaultCase{"DeviceStopsAnswering", sim::ReportKind::Output, sim::FaultAction::StopAnswering,
                  false},
        FaultCase{"DeviceDisconnects", sim::ReportKind::Output, sim::FaultAction::Disconnect,
                  false}),
    [](const ::testing::TestParamInfo<FaultCase>& test) { return test.param.name; });

}  // namespace
}  // namespace nvkit::nvprobe51::testing
