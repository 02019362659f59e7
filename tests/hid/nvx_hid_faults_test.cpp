// Device faults reach NvxHidCtrlLib's callers as the failures the drivers expect: a short count
// or a time-out, never a hang and never a good count for a bad exchange.
#include "nvx_hid_fixture.h"

namespace nvkit::test {
namespace {

using sim::FaultAction;
using sim::ReportKind;

constexpr uint32_t kTimeout = NVX_HID_TIMEOUT;

struct ExchangeFault {
  const char* name;
  ReportKind kind;
  FaultAction action;
  uint32_t delayMs;
  uint32_t written;   // NVX_HIDReportOut's result
  uint32_t received;  // NVX_HIDReportIn's result
};

class NvxHidFaultTest : public NvxHidTest, public ::testing::WithParamInterface<ExchangeFault> {};

TEST_P(NvxHidFaultTest, FaultyExchangeIsNeverAGoodOne) {
  const ExchangeFault& fault = GetParam();
  OpenEchoAdapter();
  bus_.Bus().AddFault({"vhid/probe", fault.kind, 1, fault.action, fault.delayMs, {}});
  const auto command = Command(0x55);
  EXPECT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), fault.written);
  std::array<uint8_t, 64> reply{};
  // Long enough for a reply on a loaded machine; short where none is expected.
  const uint32_t waitMs = fault.received == kTimeout ? 100 : 2000;
  const uint32_t received = NVX_HIDReportIn(0, reply.data(), 64, waitMs);
  EXPECT_EQ(received, fault.received);
  // A reply with the expected count must still differ where the device's report was damaged.
  if (received == 64) {
    EXPECT_NE(reply, command);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NvxHidFaultTest,
    ::testing::Values(
        ExchangeFault{"OutputDropped", ReportKind::Output, FaultAction::Drop, 0, 65, kTimeout},
        ExchangeFault{"OutputRefused", ReportKind::Output, FaultAction::Refuse, 0, 0, kTimeout},
        ExchangeFault{"DeviceStopsAnswering", ReportKind::Output, FaultAction::StopAnswering, 0, 65,
                      kTimeout},
        ExchangeFault{"DisconnectOnOutput", ReportKind::Output, FaultAction::Disconnect, 0, 0, 0},
        ExchangeFault{"ReplyDropped", ReportKind::Input, FaultAction::Drop, 0, 65, kTimeout},
        ExchangeFault{"ReplyTooLate", ReportKind::Input, FaultAction::Delay, 400, 65, kTimeout},
        ExchangeFault{"ReplyCorrupted", ReportKind::Input, FaultAction::Corrupt, 0, 65, 64},
        ExchangeFault{"DisconnectOnReply", ReportKind::Input, FaultAction::Disconnect, 0, 65, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NvxHidTest, LongReplyCutShortByADroppedReportTimesOut) {
  OpenEchoAdapter();
  bus_.Bus().AddFault({"vhid/probe", ReportKind::Input, 2, FaultAction::Drop, 0, {}});
  const auto command = Command(0x66);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  std::array<uint8_t, 128> reply{};
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 128, 100), kTimeout);
}

}  // namespace
}  // namespace nvkit::test
