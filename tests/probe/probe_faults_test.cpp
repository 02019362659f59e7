// Every fault the bus can inject, seen from the host: a failure it can tell (no reply, refused
// write, wrong status, lost device), never a hang and never a false success; and the probe
// answering properly once the fault is gone.
#include <gtest/gtest.h>

#include "connected_probe.h"

namespace nvkit::sim::testing {
namespace {

constexpr uint32_t kShortReplyTimeoutMs = 300;

enum class HostSees {
  kNoReply,         // the write went out, no reply within the time-out
  kWriteRefused,    // the output report was not accepted
  kFailureStatus,   // a reply whose status byte is 0
  kOddStatus,       // a reply whose status byte is neither 0 nor 1
  kLateButCorrect,  // the reply, after the delay
  kDeviceGone,      // the connection to the device ended
};

struct FaultCase {
  const char* name;
  ReportKind kind;
  FaultAction action;
  HostSees expected;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// Arms on the probe's bus: the `nth` report of `kind` from now on suffers `action`.
void Arm(ProbeOnBus& bench, ReportKind kind, FaultAction action, uint32_t nth = 1,
         uint32_t delayMs = 0) {
  FaultRule rule;
  rule.devicePath = ProbeConfig{}.path;
  rule.kind = kind;
  rule.nth = nth;
  rule.action = action;
  rule.delayMs = delayMs;
  bench.Bus().AddFault(rule);
}

class ProbeFaults : public ConnectedProbe, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // The probe answers a fresh client properly, in power-on state after a disconnect.
  void ExpectRecovered(bool disconnected) {
    Bench().Bus().ClearFaults();
    if (disconnected) {
      ASSERT_TRUE(Bench().Reopen());
    }
    Client().SetReplyTimeout(kShortReplyTimeoutMs);
    // Whatever was still on its way (a late reply) is taken before checking.
    while (!Client().NoStrayReply(kShortReplyTimeoutMs)) {
    }
    EXPECT_EQ(Client().StatusByte(code::kHaltReset), disconnected ? 0 : 1);
    ASSERT_TRUE(Client().Exchange(code::kConnect));
    std::vector<uint8_t> back(64);
    EXPECT_TRUE(Client().ReadMemory(BlockMode::kCombined, kRamBase, back));
    EXPECT_TRUE(Client().NoStrayReply());
  }
};

TEST_P(ProbeFaults, HostSeesTheFaultAndTheProbeRecovers) {
  const FaultCase& c = GetParam();
  Client().SetReplyTimeout(c.expected == HostSees::kLateButCorrect ? 2000 : kShortReplyTimeoutMs);
  Arm(Bench(), c.kind, c.action, 1, 300);
  const bool sent = Client().Send(code::kConnect);
  std::optional<std::vector<uint8_t>> reply;
  if (sent) reply = Client().Receive(64);
  switch (c.expected) {
    case HostSees::kNoReply:
      EXPECT_TRUE(sent);
      EXPECT_FALSE(reply);
      break;
    case HostSees::kWriteRefused:
      EXPECT_FALSE(sent);
      break;
    case HostSees::kFailureStatus:
      ASSERT_TRUE(reply);
      EXPECT_EQ((*reply)[0], 0);
      break;
    case HostSees::kOddStatus:
      ASSERT_TRUE(reply);
      EXPECT_NE((*reply)[0], 0);
      EXPECT_NE((*reply)[0], 1);
      break;
    case HostSees::kLateButCorrect:
      ASSERT_TRUE(reply);
      EXPECT_EQ((*reply)[0], 1);
      break;
    case HostSees::kDeviceGone:
      EXPECT_FALSE(sent && reply);
      break;
  }
  ExpectRecovered(c.expected == HostSees::kDeviceGone);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, ProbeFaults,
    ::testing::Values(
        FaultCase{"CommandDropped", ReportKind::Output, FaultAction::Drop, HostSees::kNoReply},
        FaultCase{"ReplyDropped", ReportKind::Input, FaultAction::Drop, HostSees::kNoReply},
        FaultCase{"CommandDelayed", ReportKind::Output, FaultAction::Delay,
                  HostSees::kLateButCorrect},
        FaultCase{"ReplyDelayed", ReportKind::Input, FaultAction::Delay, HostSees::kLateButCorrect},
        FaultCase{"CommandCorrupted", ReportKind::Output, FaultAction::Corrupt,
                  HostSees::kFailureStatus},
        FaultCase{"ReplyCorrupted", ReportKind::Input, FaultAction::Corrupt, HostSees::kOddStatus},
        FaultCase{"CommandRefused", ReportKind::Output, FaultAction::Refuse,
                  HostSees::kWriteRefused},
        FaultCase{"ReplyRefused", ReportKind::Input, FaultAction::Refuse, HostSees::kNoReply},
        FaultCase{"StopsAnswering", ReportKind::Output, FaultAction::StopAnswering,
                  HostSees::kNoReply},
        FaultCase{"Disconnected", ReportKind::Output, FaultAction::Disconnect,
                  HostSees::kDeviceGone}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ConnectedProbe, DeviceThatStopsAnsweringStaysSilentUntilTheFaultIsCleared) {
  Client().SetReplyTimeout(kShortReplyTimeoutMs);
  Arm(Bench(), ReportKind::Output, FaultAction::StopAnswering);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Client().Exchange(code::kConnect)) << i;
  Bench().Bus().ClearFaults();
  EXPECT_TRUE(Client().Exchange(code::kConnect));
}

TEST_F(ConnectedProbe, DisconnectInTheMiddleOfACombinedWriteLeavesNoHalfTransferBehind) {
  Arm(Bench(), ReportKind::Output, FaultAction::Disconnect, 5);  // 4th continuation of 16
  Client().SetReplyTimeout(kShortReplyTimeoutMs);
  std::vector<uint8_t> data(1024, 0x5A);
  EXPECT_FALSE(Client().WriteMemory(BlockMode::kCombined, kRamBase, data));
  Bench().Bus().ClearFaults();
  ASSERT_TRUE(Bench().Reopen());
  // The probe starts afresh: the next report is a command, not the rest of the old data.
  ASSERT_TRUE(Client().Exchange(code::kConnect));
  std::vector<uint8_t> fresh(128, 0xC3), back(128);
  ASSERT_TRUE(Client().WriteMemory(BlockMode::kCombined, kRamBase, fresh));
  ASSERT_TRUE(Client().ReadMemory(BlockMode::kCombined, kRamBase, back));
  EXPECT_EQ(back, fresh);
}

TEST_F(ConnectedProbe, LostContinuationReportMakesTheWriteFailAndIsNotMistakenLater) {
  ProbeSetup setup;
  setup.probe.continuationLimit = std::chrono::milliseconds(100);
  Start(setup);
  Arm(Bench(), ReportKind::Output, FaultAction::Drop, 3);  // the second continuation report
  Client().SetReplyTimeout(kShortReplyTimeoutMs);
  std::vector<uint8_t> canary(1024, 0xEE), data(1024, 0x77);
  ASSERT_TRUE(Target().WriteMemory(kRamBase, canary));
  EXPECT_FALSE(Client().WriteMemory(BlockMode::kCombined, kRamBase, data));
  std::vector<uint8_t> ram(1024);
  ASSERT_TRUE(Target().ReadMemory(kRamBase, ram));
  EXPECT_EQ(ram, canary) << "an incomplete write changes nothing";
  // After the host's time-out the abandoned write is gone: commands are commands again.
  EXPECT_TRUE(Client().Exchange(code::kConnect));
  EXPECT_TRUE(Client().WriteMemory(BlockMode::kCombined, kRamBase, data));
  EXPECT_TRUE(Client().NoStrayReply());
}

}  // namespace
}  // namespace nvkit::sim::testing
