// The platform HID layer against the virtual HID bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <thread>

#include "platform/hid/hid_device.h"
#include "test_bus.h"

namespace nvkit::platform::hid {
namespace {

using sim::FaultAction;
using sim::FaultRule;
using sim::ReportKind;
using test::Eventually;
using test::TestBus;

constexpr uint16_t kVendor = 0xFFF0;
constexpr uint16_t kProduct = 0x7601;
// Long enough for a reply on a loaded machine; short where nothing is expected to come.
constexpr uint32_t kReplyWaitMs = 2000;
constexpr uint32_t kSilenceWaitMs = 150;

// Picks the read wait from the expected outcome: 150 ms when a time-out is expected, so the test
// does not stall, and 2000 ms otherwise.
uint32_t WaitFor(ReadStatus expected) {
  return expected == ReadStatus::TimedOut ? kSilenceWaitMs : kReplyWaitMs;
}

// Byte 0 is report ID 0, and the later bytes count up from seed, wrapping past 255. For example,
// seed 1 with length 65 gives 0, 1, 2, …, 64.
std::vector<uint8_t> NumberedReport(uint8_t seed, std::size_t length = 65) {
  std::vector<uint8_t> report(length);
  std::iota(report.begin() + 1, report.end(), seed);
  report[0] = 0;
  return report;
}

// Inverts every byte except the report ID. The fault tests expect this damage from a Corrupt
// action on a report.
std::vector<uint8_t> Corrupted(std::vector<uint8_t> report) {
  for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<uint8_t>(~report[i]);
  return report;
}

struct Reply {
  ReadStatus status;
  std::vector<uint8_t> report;
};

// Reads into a 65-byte buffer and trims it to result.length, so the report's size follows whatever
// length Read reported for that status.
Reply ReadReply(Device& device, uint32_t timeoutMs = kReplyWaitMs) {
  std::vector<uint8_t> buffer(65);
  const ReadResult result = device.Read(buffer, timeoutMs);
  buffer.resize(result.length);
  return {result.status, buffer};
}

class VirtualBusTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
  // value, so callers receive null on failure.
  std::unique_ptr<Device> OpenEcho() {
    bus_.AddEcho(kVendor, kProduct, "vhid/echo");
    auto device = Open("vhid/echo");
    EXPECT_TRUE(device);
    return device;
  }

  TestBus bus_;
};

TEST_F(VirtualBusTest, EnumerationShowsEveryDeviceAsDescribed) {
  bus_.AddEcho(kVendor, kProduct, "vhid/a");
  sim::DeviceDescriptor isp = sim::EchoDescriptor(0xFFF1, 0x7300, "vhid/isp");
  isp.inputReportLength = 0;
  isp.outputReportLength = 0;
  isp.featureReportLength = 9;
  isp.instance = "6&3f2e&0&0000";
  ASSERT_TRUE(bus_.Bus().AddDevice(std::make_unique<sim::EchoDevice>(isp)));

  auto devices = Enumerate();
  ASSERT_EQ(devices.size(), 2u);
  // Enumeration order is not relied on; the list is sorted by path first. The second device has no
  // input or output report, a 9-byte feature report and its own instance string, and all of these
  // must come through.
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  EXPECT_EQ(devices[0].path, "vhid/a");
  EXPECT_EQ(devices[0].vendorId, kVendor);
  EXPECT_EQ(devices[0].productId, kProduct);
  EXPECT_EQ(devices[0].inputReportLength, 65);
  EXPECT_EQ(devices[0].outputReportLength, 65);
  EXPECT_EQ(devices[1].path, "vhid/isp");
  EXPECT_EQ(devices[1].featureReportLength, 9);
  EXPECT_EQ(devices[1].instance, "6&3f2e&0&0000");
}

TEST_F(VirtualBusTest, DuplicatePathIsRefused) {
  bus_.AddEcho(kVendor, kProduct, "vhid/a");
  // Adding a second device at an existing path is refused, even with a different product.
  EXPECT_FALSE(bus_.Bus().AddDevice(
      std::make_unique<sim::EchoDevice>(sim::EchoDescriptor(kVendor, 1, "vhid/a"))));
}

// The variable points at a socket that does not exist, so enumeration returns nothing and Open
// returns null instead of blocking. It is unset at the end because no TestBus owns it in this
// test.
TEST(VirtualBusAbsent, NoBusMeansNoDevicesAndNoHandle) {
  ::setenv(kVirtualBusVariable, "/nonexistent/nvkit-bus.sock", 1);
  EXPECT_TRUE(Enumerate().empty());
  EXPECT_FALSE(Open("vhid/echo"));
  ::unsetenv(kVirtualBusVariable);
}

TEST_F(VirtualBusTest, UnknownPathDoesNotOpen) {
  EXPECT_FALSE(Open("vhid/none"));
}

TEST_F(VirtualBusTest, OutputReportComesBackAsInputReport) {
  auto device = OpenEcho();
  const auto sent = NumberedReport(1);
  // Write returns the 65 bytes sent, and the echo returns the same report, report ID included.
  EXPECT_EQ(device->Write(sent), 65u);
  const Reply reply = ReadReply(*device);
  EXPECT_EQ(reply.status, ReadStatus::Ok);
  EXPECT_EQ(reply.report, sent);
}

TEST_F(VirtualBusTest, ReadTimesOutWhenNothingArrives) {
  auto device = OpenEcho();
  EXPECT_EQ(ReadReply(*device, 20).status, ReadStatus::TimedOut);
  // A zero timeout also reports TimedOut, not Failed, when nothing is queued.
  EXPECT_EQ(ReadReply(*device, 0).status, ReadStatus::TimedOut);
}

// Both handles are open before the write, and each one reads the echoed report independently.
TEST_F(VirtualBusTest, EveryHandleGetsItsOwnCopyOfAnInputReport) {
  auto first = OpenEcho();
  auto second = Open("vhid/echo");
  ASSERT_TRUE(second);
  const auto sent = NumberedReport(9);
  ASSERT_EQ(first->Write(sent), 65u);
  EXPECT_EQ(ReadReply(*first).report, sent);
  EXPECT_EQ(ReadReply(*second).report, sent);
}

TEST_F(VirtualBusTest, OneThreadReadsWhileAnotherWrites) {
  auto device = OpenEcho();
  constexpr int kReports = 200;
  std::vector<std::vector<uint8_t>> received;
  // received is filled only by the reader thread and read only after join, so it needs no lock.
  // The reader stops at its first non-Ok read, and the size check then reveals any report that
  // never came.
  std::thread reader([&] {
    for (int i = 0; i < kReports; ++i) {
      const Reply reply = ReadReply(*device);
      if (reply.status != ReadStatus::Ok) return;
      received.push_back(reply.report);
    }
  });
  for (int i = 0; i < kReports; ++i) device->Write(NumberedReport(static_cast<uint8_t>(i)));
  reader.join();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kReports));
  // Reports must arrive in the order they were written, checked one by one against the numbered
  // originals.
  for (int i = 0; i < kReports; ++i)
    EXPECT_EQ(received[i], NumberedReport(static_cast<uint8_t>(i)));
}

TEST_F(VirtualBusTest, FeatureReportSetIsReadBack) {
  sim::DeviceDescriptor descriptor = sim::EchoDescriptor(0xFFF1, 0x7300, "vhid/isp");
  descriptor.featureReportLength = 9;
  ASSERT_TRUE(bus_.Bus().AddDevice(std::make_unique<sim::EchoDevice>(descriptor)));
  auto device = Open("vhid/isp");
  ASSERT_TRUE(device);
  const auto sent = NumberedReport(0x40, 9);
  EXPECT_TRUE(device->SetFeature(sent));
  std::vector<uint8_t> got(9, 0);
  EXPECT_EQ(device->GetFeature(got), 9u);
  // GetFeature returns the 9 bytes that SetFeature sent, unchanged, including report ID 0.
  EXPECT_EQ(got, sent);
}

// The echo shape has a feature length of 0, so SetFeature fails and GetFeature returns length 0.
TEST_F(VirtualBusTest, DeviceWithoutFeatureReportRefusesIt) {
  auto device = OpenEcho();
  EXPECT_FALSE(device->SetFeature(NumberedReport(1, 9)));
  std::vector<uint8_t> got(9, 0);
  EXPECT_EQ(device->GetFeature(got), 0u);
}

// After Stop, a read on the open handle reports Failed within the reply wait instead of hanging.
// Writes return 0, and enumeration comes back empty.
TEST_F(VirtualBusTest, StoppingTheBusFailsOpenHandlesWithoutHanging) {
  auto device = OpenEcho();
  bus_.Bus().Stop();
  EXPECT_EQ(ReadReply(*device).status, ReadStatus::Failed);
  EXPECT_EQ(device->Write(NumberedReport(1)), 0u);
  EXPECT_TRUE(Enumerate().empty());
}

TEST_F(VirtualBusTest, UnpluggedDeviceFailsItsHandlesAndLeavesTheList) {
  auto device = OpenEcho();
  // RemoveDevice fails the open handle and drops the path from enumeration while the bus itself
  // keeps running.
  ASSERT_TRUE(bus_.Bus().RemoveDevice("vhid/echo"));
  EXPECT_EQ(ReadReply(*device).status, ReadStatus::Failed);
  EXPECT_TRUE(Enumerate().empty());
}

TEST_F(VirtualBusTest, ClosedHandlesLeaveTheBus) {
  auto device = OpenEcho();
  // One opened handle counts as two connected clients here. Closing it must bring the count back
  // to 0, which is polled because the bus sees the close asynchronously.
  EXPECT_EQ(bus_.Bus().Counters("vhid/echo").connectedClients, 2u);
  device.reset();
  EXPECT_TRUE(Eventually([&] { return bus_.Bus().Counters("vhid/echo").connectedClients == 0; }));
}

// Counts directory entries; on /proc/self/task and /proc/self/fd this gives the process's threads
// and open descriptors.
std::size_t EntriesIn(const char* folder) {
  const std::filesystem::directory_iterator entries(folder);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(VirtualBusLifetime, StopLeavesNoThreadSocketOrSocketFileBehind) {
  // A first thread lets a sanitizer start its own helper thread before the count.
  std::thread([] {}).join();
  // The counts are taken before the bus exists and again after its scope ends. Equal counts show
  // that stopping the bus and destroying it and the handle leave no thread or descriptor behind.
  const std::size_t threadsBefore = EntriesIn("/proc/self/task");
  const std::size_t descriptorsBefore = EntriesIn("/proc/self/fd");
  std::string socketPath;
  {
    TestBus bus;
    socketPath = bus.Bus().SocketPath();
    bus.AddEcho(kVendor, kProduct, "vhid/a");
    bus.AddEcho(kVendor, kProduct + 1, "vhid/b");
    auto device = Open("vhid/a");
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Write(NumberedReport(1)), 65u);
    EXPECT_EQ(ReadReply(*device).status, ReadStatus::Ok);
    bus.Bus().Stop();
    // Stop alone removes the socket file, while the TestBus object is still alive.
    EXPECT_FALSE(std::filesystem::exists(socketPath));
  }
  EXPECT_EQ(EntriesIn("/proc/self/task"), threadsBefore);
  EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptorsBefore);
}

TEST(VirtualBusTiming, FramedReportsArriveIntactAndInOrder) {
  // With usbTiming set, ten writes in a row must still come back intact and in write order. The
  // input-report counter is polled through Eventually instead of being read once.
  TestBus bus({.usbTiming = true, .faults = {}});
  bus.AddEcho(kVendor, kProduct, "vhid/echo");
  auto device = Open("vhid/echo");
  ASSERT_TRUE(device);
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(device->Write(NumberedReport(static_cast<uint8_t>(i))), 65u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ReadReply(*device).report, NumberedReport(static_cast<uint8_t>(i)));
  EXPECT_EQ(bus.Bus().Counters("vhid/echo").outputReports, 10u);
  EXPECT_TRUE(Eventually([&] { return bus.Bus().Counters("vhid/echo").inputReports == 10u; }));
}

// One exchange (an output report and its echo) with a fault armed on the second exchange.
struct ExchangeFault {
  const char* name;
  ReportKind kind;
  FaultAction action;
  // writeSucceeds says whether the second Write returns 65 or 0.
  bool writeSucceeds;
  // readStatus and corrupted describe the second read.
  ReadStatus readStatus;
  bool corrupted;
  // laterExchangesFail says whether a third exchange still fails after the armed one.
  bool laterExchangesFail;
};

class VirtualBusFaultTest : public ::testing::TestWithParam<ExchangeFault> {};

TEST_P(VirtualBusFaultTest, NthExchangeFailsAsArmed) {
  const ExchangeFault& fault = GetParam();
  TestBus bus;
  bus.AddEcho(kVendor, kProduct, "vhid/echo");
  // The rule fires on the second report of its kind on vhid/echo, with a 50 ms delay for Delay
  // actions, so the first exchange must pass untouched.
  bus.Bus().AddFault(FaultRule{"vhid/echo", fault.kind, 2, fault.action, 50, {}});
  auto device = Open("vhid/echo");
  ASSERT_TRUE(device);

  const auto first = NumberedReport(1);
  ASSERT_EQ(device->Write(first), 65u);
  ASSERT_EQ(ReadReply(*device).report, first);

  const auto second = NumberedReport(2);
  EXPECT_EQ(device->Write(second), fault.writeSucceeds ? 65u : 0u);
  // A 50 ms delay stays well inside the 2000 ms reply wait, so OutputDelay and InputDelay still
  // expect Ok.
  const Reply reply = ReadReply(*device, WaitFor(fault.readStatus));
  EXPECT_EQ(reply.status, fault.readStatus);
  if (reply.status == ReadStatus::Ok) {
    EXPECT_EQ(reply.report, fault.corrupted ? Corrupted(second) : second);
  }

  const auto third = NumberedReport(3);
  device->Write(third);
  const Reply later = ReadReply(*device, fault.laterExchangesFail ? kSilenceWaitMs : kReplyWaitMs);
  // The third exchange shows whether the fault outlasts its own report. Drop, Delay, Corrupt and
  // Refuse affect only the armed report, while StopAnswering and Disconnect leave the device
  // silent or gone.
  EXPECT_EQ(later.status == ReadStatus::Ok && later.report == third, !fault.laterExchangesFail);
}

// A refused output fails the write, so nothing is echoed and the read times out. A disconnect on
// input lets the write succeed but fails the read.
INSTANTIATE_TEST_SUITE_P(
    Faults, VirtualBusFaultTest,
    ::testing::Values(ExchangeFault{"OutputDrop", ReportKind::Output, FaultAction::Drop, true,
                                    ReadStatus::TimedOut, false, false},
                      ExchangeFault{"OutputDelay", ReportKind::Output, FaultAction::Delay, true,
                                    ReadStatus::Ok, false, false},
                      ExchangeFault{"OutputCorrupt", ReportKind::Output, FaultAction::Corrupt, true,
                                    ReadStatus::Ok, true, false},
                      ExchangeFault{"OutputRefuse", ReportKind::Output, FaultAction::Refuse, false,
                                    ReadStatus::TimedOut, false, false},
                      ExchangeFault{"OutputStopAnswering", ReportKind::Output,
                                    FaultAction::StopAnswering, true, ReadStatus::TimedOut, false,
                                    true},
                      ExchangeFault{"OutputDisconnect", ReportKind::Output, FaultAction::Disconnect,
                                    false, ReadStatus::Failed, false, true},
                      ExchangeFault{"InputDrop", ReportKind::Input, FaultAction::Drop, true,
                                    ReadStatus::TimedOut, false, false},
                      ExchangeFault{"InputDelay", ReportKind::Input, FaultAction::Delay, true,
                                    ReadStatus::Ok, false, false},
                      ExchangeFault{"InputCorrupt", ReportKind::Input, FaultAction::Corrupt, true,
                                    ReadStatus::Ok, true, false},
                      ExchangeFault{"InputStopAnswering", ReportKind::Input,
                                    FaultAction::StopAnswering, true, ReadStatus::TimedOut, false,
                                    true},
                      ExchangeFault{"InputDisconnect", ReportKind::Input, FaultAction::Disconnect,
                                    true, ReadStatus::Failed, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VirtualBusFaults, DisconnectedDeviceCanBeOpenedAgain) {
  TestBus bus;
  bus.AddEcho(kVendor, kProduct, "vhid/echo");
  // A disconnect on the first output fails that write, yet the path stays on the bus, so a fresh
  // Open works and exchanges normally.
  bus.Bus().AddFault(FaultRule{"vhid/echo", ReportKind::Output, 1, FaultAction::Disconnect, 0, {}});
  auto device = Open("vhid/echo");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Write(NumberedReport(1)), 0u);
  auto again = Open("vhid/echo");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Write(NumberedReport(2)), 65u);
  EXPECT_EQ(ReadReply(*again).report, NumberedReport(2));
}

TEST(VirtualBusFaults, ClearFaultsWakesASilencedDevice) {
  TestBus bus;
  bus.AddEcho(kVendor, kProduct, "vhid/echo");
  // A rule that names no path still silences vhid/echo. StopAnswering lasts past its report until
  // ClearFaults; after that, the next exchange echoes again.
  bus.Bus().AddFault(FaultRule{"", ReportKind::Output, 1, FaultAction::StopAnswering, 0, {}});
  auto device = Open("vhid/echo");
  ASSERT_TRUE(device);
  device->Write(NumberedReport(1));
  EXPECT_EQ(ReadReply(*device, kSilenceWaitMs).status, ReadStatus::TimedOut);
  bus.Bus().ClearFaults();
  device->Write(NumberedReport(2));
  EXPECT_EQ(ReadReply(*device).report, NumberedReport(2));
}

struct FeatureFault {
  const char* name;
  ReportKind kind;
  FaultAction action;
  // setSucceeds is the expected result of SetFeature.
  bool setSucceeds;
  // getSucceeds says whether GetFeature then returns exactly the 9 bytes that were set.
  bool getSucceeds;
};

class VirtualBusFeatureFaultTest : public ::testing::TestWithParam<FeatureFault> {};

TEST_P(VirtualBusFeatureFaultTest, FailedFeatureTransferIsNeverASuccess) {
  const FeatureFault& fault = GetParam();
  TestBus bus;
  sim::DeviceDescriptor descriptor = sim::EchoDescriptor(0xFFF1, 0x7300, "vhid/isp");
  descriptor.featureReportLength = 9;
  ASSERT_TRUE(bus.Bus().AddDevice(std::make_unique<sim::EchoDevice>(descriptor)));
  // The rule fires on the first transfer of its kind, so it hits the single SetFeature or
  // GetFeature call the test makes.
  bus.Bus().AddFault(FaultRule{"vhid/isp", fault.kind, 1, fault.action, 0, {}});
  auto device = Open("vhid/isp");
  ASSERT_TRUE(device);
  const auto sent = NumberedReport(5, 9);
  EXPECT_EQ(device->SetFeature(sent), fault.setSucceeds);
  std::vector<uint8_t> got(9, 0);
  const std::size_t length = device->GetFeature(got);
  EXPECT_EQ(length == 9 && got == sent, fault.getSucceeds);
}

// Every case expects the read-back to fail. A refused or corrupted set leaves the device without
// the sent bytes, and a refused, corrupted or unanswered get never delivers them. A fault on the
// get side leaves the set itself successful.
INSTANTIATE_TEST_SUITE_P(
    Faults, VirtualBusFeatureFaultTest,
    ::testing::Values(
        FeatureFault{"SetRefuse", ReportKind::SetFeature, FaultAction::Refuse, false, false},
        FeatureFault{"SetCorrupt", ReportKind::SetFeature, FaultAction::Corrupt, true, false},
        FeatureFault{"GetRefuse", ReportKind::GetFeature, FaultAction::Refuse, true, false},
        FeatureFault{"GetCorrupt", ReportKind::GetFeature, FaultAction::Corrupt, true, false},
        FeatureFault{"GetUnanswered", ReportKind::GetFeature, FaultAction::Drop, true, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nvkit::platform::hid
