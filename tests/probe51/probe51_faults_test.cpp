// Every fault the bus can inject, seen by a host that waits for replies as the 8051 driver does:
// a failure it can tell, never a false success; and the probe answering properly afterwards.
#include "probe51_fixture.h"

namespace nvkit::sim::testing {
namespace {

constexpr uint32_t kShortReplyTimeoutMs = 300;

enum class HostSees {
  kNoReply,         // the write went out, no reply ended the command within the time-out
  kWriteRefused,    // the output report was not accepted
  kLateButCorrect,  // the reply, after the delay
  kDeviceGone,      // the connection ended: no reply, and the next write fails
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

class Probe51Faults : public Probe51Test, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void Arm(ReportKind kind, FaultAction action) {
    FaultRule rule;
    rule.devicePath = Bench().DevicePath();
    rule.kind = kind;
    rule.nth = 1;
    rule.action = action;
    rule.delayMs = 300;
    Bench().Bus().AddFault(rule);
  }
  // A fresh client (after a disconnect) or the same one gets proper answers again.
  void ExpectRecovered(bool disconnected) {
    Bench().Bus().ClearFaults();
    if (disconnected) {
      ASSERT_TRUE(Bench().Reopen());
    }
    Client().SetReplyTimeout(kShortReplyTimeoutMs);
    while (!Client().NoStrayReply(kShortReplyTimeoutMs)) {
    }
    Client().SetReplyTimeout(Adapter51Client::kReplyTimeoutMs);
    EXPECT_EQ(Client().Command(code51::kConnect), 0x10);
    EXPECT_EQ(Status()[3], 0x11);
    std::vector<uint8_t> data(57);
    EXPECT_TRUE(Client().Read(code51::kReadXdata, 0x0000, data));
    EXPECT_TRUE(Client().NoStrayReply());
  }
};

TEST_P(Probe51Faults, HostSeesTheFaultAndTheProbeRecovers) {
  const FaultCase& c = GetParam();
  Client().SetReplyTimeout(c.expected == HostSees::kLateButCorrect ? 2000 : kShortReplyTimeoutMs);
  Arm(c.kind, c.action);
  const bool sent = Client().Send(code51::kConnect);
  std::optional<Report51> reply;
  if (sent) reply = Client().AwaitReply(code51::kConnect, {0x10, 0x80});
  switch (c.expected) {
    case HostSees::kNoReply:
      EXPECT_TRUE(sent);
      EXPECT_FALSE(reply);
      break;
    case HostSees::kWriteRefused:
      EXPECT_FALSE(sent);
      break;
    case HostSees::kLateButCorrect:
      ASSERT_TRUE(reply);
      EXPECT_EQ((*reply)[3], 0x10);
      break;
    case HostSees::kDeviceGone:
      EXPECT_FALSE(reply);
      EXPECT_FALSE(Client().Send(code51::kQueryStatus));
      break;
  }
  ExpectRecovered(c.expected == HostSees::kDeviceGone);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, Probe51Faults,
    ::testing::Values(
        FaultCase{"output_dropped", ReportKind::Output, FaultAction::Drop, HostSees::kNoReply},
        FaultCase{"output_delayed", ReportKind::Output, FaultAction::Delay,
                  HostSees::kLateButCorrect},
        // Inverted, the prefix is no longer 0x1F 0x73: the adapter ignores the report.
        FaultCase{"output_corrupted", ReportKind::Output, FaultAction::Corrupt, HostSees::kNoReply},
        FaultCase{"output_refused", ReportKind::Output, FaultAction::Refuse,
                  HostSees::kWriteRefused},
        FaultCase{"output_unanswered", ReportKind::Output, FaultAction::StopAnswering,
                  HostSees::kNoReply},
        FaultCase{"output_disconnect", ReportKind::Output, FaultAction::Disconnect,
                  HostSees::kDeviceGone},
        FaultCase{"input_dropped", ReportKind::Input, FaultAction::Drop, HostSees::kNoReply},
        FaultCase{"input_delayed", ReportKind::Input, FaultAction::Delay,
                  HostSees::kLateButCorrect},
        // The host skips a reply whose prefix does not match and waits for the real one.
        FaultCase{"input_corrupted", ReportKind::Input, FaultAction::Corrupt, HostSees::kNoReply},
        FaultCase{"input_refused", ReportKind::Input, FaultAction::Refuse, HostSees::kNoReply},
        FaultCase{"input_unanswered", ReportKind::Input, FaultAction::StopAnswering,
                  HostSees::kNoReply},
        FaultCase{"input_disconnect", ReportKind::Input, FaultAction::Disconnect,
                  HostSees::kDeviceGone}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

}  // namespace
}  // namespace nvkit::sim::testing
