// NvxHidCtrlLib: scan, device table, interrupt reports and feature helpers.
#include <cstring>

#include "nvx_hid_fixture.h"
#include "platform/hid/hid_device.h"
#include "sim/vhid/burst_device.h"

namespace nvkit::test {
namespace {

using sim::BurstDevice;

// A device with the adapter vendor but another product is not taken. The scan returns 0, the table
// stays empty, and reads and writes on entry 0 return 0 rather than a time-out.
TEST_F(NvxHidTest, NoMatchingDeviceGivesFalseAndCountZero) {
  bus_.AddEcho(kAdapterVid, 0x5700, "vhid/other");
  EXPECT_EQ(NVX_OpenHIDWithID(kAdapterVid, kCortexPid), 0);
  EXPECT_EQ(NVX_GetHIDCount(), 0u);
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(NVX_HIDReportIn(0, buffer.data(), 64, 10), 0u);
  EXPECT_EQ(NVX_HIDReportOut(0, buffer.data(), 64, 0), 0u);
}

// Of three devices, only the two with the matching product enter the table, as entries 0 and 1.
// The echo shape gives 65-byte input and output lengths (the report-ID byte plus 64 data bytes)
// and no feature report.
TEST_F(NvxHidTest, ScanFillsTheTableWithMatchingDevicesOnly) {
  bus_.AddEcho(kAdapterVid, kCortexPid, "vhid/a");
  bus_.AddEcho(kAdapterVid, 0x5700, "vhid/b");
  bus_.AddEcho(kAdapterVid, kCortexPid, "vhid/c");
  ASSERT_EQ(NVX_OpenHIDWithID(kAdapterVid, kCortexPid), 1);
  EXPECT_EQ(NVX_GetHIDCount(), 2u);
  for (uint32_t index = 0; index < 2; ++index) {
    NvxHidInfo info{};
    ASSERT_EQ(NVX_GetHIDInfo(&info, index), &info);
    EXPECT_EQ(info.index, index);
    EXPECT_EQ(info.vendorId, kAdapterVid);
    EXPECT_EQ(info.productId, kCortexPid);
    EXPECT_EQ(info.inputReportLength, 65u);
    EXPECT_EQ(info.outputReportLength, 65u);
    EXPECT_EQ(info.featureReportLength, 0u);
    EXPECT_EQ(info.monitorEnable, 0u);
  }
  NvxHidInfo info{};
  // An index equal to the table size and a null info pointer both give null instead of a filled
  // record.
  EXPECT_EQ(NVX_GetHIDInfo(&info, NVX_HID_MAX_DEVICES), nullptr);
  EXPECT_EQ(NVX_GetHIDInfo(nullptr, 0), nullptr);
}

// Nine matching devices on the bus still give a count of 8; the scan stops filling once the table
// is full.
TEST_F(NvxHidTest, TableHoldsEightOfNineMatches) {
  for (int i = 0; i < 9; ++i) bus_.AddEcho(kAdapterVid, kCortexPid, "vhid/p" + std::to_string(i));
  ASSERT_EQ(NVX_OpenHIDWithID(kAdapterVid, kCortexPid), 1);
  EXPECT_EQ(NVX_GetHIDCount(), 8u);
}

TEST_F(NvxHidTest, CountIsZeroAfterClose) {
  OpenEchoAdapter();
  EXPECT_EQ(NVX_GetHIDCount(), 1u);
  EXPECT_EQ(NVX_CloseHID(), 1);
  EXPECT_EQ(NVX_GetHIDCount(), 0u);
}

// NVX_OpenHID matches product 0xFFFF as a literal value, not as a wildcard. The kCortexPid device
// is therefore left out and the count is 1.
TEST_F(NvxHidTest, OpenHidScansForTheAdapterVendorAndProductFFFF) {
  bus_.AddEcho(kAdapterVid, 0xFFFF, "vhid/generic");
  bus_.AddEcho(kAdapterVid, kCortexPid, "vhid/probe");
  EXPECT_EQ(NVX_OpenHID(), 1);
  EXPECT_EQ(NVX_GetHIDCount(), 1u);
  // It opens no report handles.
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(NVX_HIDReportIn(0, buffer.data(), 64, 10), 0u);
}

// A 64-byte command goes out as one 65-byte report, and 65 is the write's result. The echo's 64
// data bytes come back as the read's result, and the bus counter confirms that exactly one output
// report was sent.
TEST_F(NvxHidTest, SixtyFourByteExchangeSendsOneReportAndReturnsSixtyFour) {
  OpenEchoAdapter();
  const auto command = Command(0x10);
  EXPECT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  std::array<uint8_t, 64> reply{};
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  EXPECT_EQ(reply, command);
  EXPECT_EQ(bus_.Bus().Counters("vhid/probe").outputReports, 1u);
}

TEST_F(NvxHidTest, LengthZeroTouchesNoDevice) {
  OpenEchoAdapter();
  const auto command = Command(0x20);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  std::array<uint8_t, 64> reply{};
  // A length of 0 returns 0 in both directions without touching the device.
  EXPECT_EQ(NVX_HIDReportOut(0, command.data(), 0, 0), 0u);
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 0, 1000), 0u);
  // The one reply is still waiting: nothing was read, and no second report went out.
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  EXPECT_EQ(reply, command);
  EXPECT_EQ(bus_.Bus().Counters("vhid/probe").outputReports, 1u);
}

TEST_F(NvxHidTest, ShortCommandIsPaddedWithZeros) {
  OpenEchoAdapter();
  // Five data bytes fill a 65-byte report whose other data bytes are zero. The 64-byte reply
  // overwrites all of the 0xEE fill, so the expected array is 1 to 5 followed by 59 zeros.
  const std::vector<uint8_t> command{1, 2, 3, 4, 5};  // exactly five bytes to read
  EXPECT_EQ(NVX_HIDReportOut(0, command.data(), 5, 0), 65u);
  std::array<uint8_t, 64> reply{};
  reply.fill(0xEE);
  ASSERT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  std::array<uint8_t, 64> expected{1, 2, 3, 4, 5};
  EXPECT_EQ(reply, expected);
}

TEST_F(NvxHidTest, ShortRequestTakesOneReportAndItsFirstBytes) {
  OpenEchoAdapter();
  const auto first = Command(1);
  const auto second = Command(2);
  NVX_HIDReportOut(0, first.data(), 64, 0);
  NVX_HIDReportOut(0, second.data(), 64, 0);
  std::array<uint8_t, 64> reply{};
  // A 10-byte request takes the whole first report but returns only its first ten bytes. The rest
  // of that report is dropped, because the next 64-byte read returns the second report, not the
  // first one's tail.
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 10, 1000), 10u);
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 10, reply.begin()));
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  EXPECT_EQ(reply, second);
}

TEST_F(NvxHidTest, TimeOutGivesFFFE) {
  OpenEchoAdapter();
  std::array<uint8_t, 64> reply{};
  // A 30 ms wait and a zero wait with nothing queued both give NVX_HID_TIMEOUT. This value stays
  // distinct from the 0 returned for a bad index or an empty table.
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 30), static_cast<uint32_t>(NVX_HID_TIMEOUT));
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 0), static_cast<uint32_t>(NVX_HID_TIMEOUT));
}

TEST_F(NvxHidTest, UnknownReaderIndexFails) {
  OpenEchoAdapter();
  std::array<uint8_t, 64> reply{};
  // Only entry 0 is filled, so reader index 2 fails at once with 0 instead of waiting out its 10
  // ms.
  EXPECT_EQ(NVX_HIDReportIn(2, reply.data(), 64, 10), 0u);
}

TEST_F(NvxHidTest, SecondOpenClosesTheHandlesOfTheFirst) {
  bus_.AddEcho(kAdapterVid, 0x5700, "vhid/first");
  bus_.AddEcho(kAdapterVid, 0x5701, "vhid/second");
  ASSERT_EQ(NVX_OpenHIDWithID(kAdapterVid, 0x5700), 1);
  const auto command = Command(3);
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);  // opens the write handle
  EXPECT_GT(bus_.Bus().Counters("vhid/first").connectedClients, 0u);

  ASSERT_EQ(NVX_OpenHIDWithID(kAdapterVid, 0x5701), 1);
  // The bus notices closed handles asynchronously, so the client count is polled. After that, each
  // device's counter reads 1, which shows the second exchange reached only the second device.
  EXPECT_TRUE(Eventually([&] { return bus_.Bus().Counters("vhid/first").connectedClients == 0; }));
  ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  std::array<uint8_t, 64> reply{};
  EXPECT_EQ(NVX_HIDReportIn(0, reply.data(), 64, 1000), 64u);
  EXPECT_EQ(bus_.Bus().Counters("vhid/first").outputReports, 1u);
  EXPECT_EQ(bus_.Bus().Counters("vhid/second").outputReports, 1u);
}

// Long requests against a device that answers one command with many reports.
struct LongRequest {
  // length is the byte count asked of NVX_HIDReportIn.
  uint32_t length;
  // reportsConsumed is the number of 64-byte reports that length takes, rounded up. For example,
  // 901 bytes need 15 reports: 14 × 64 = 896, plus 5 bytes from a fifteenth.
  uint32_t reportsConsumed;
};

class NvxHidLongRequestTest : public NvxHidTest, public ::testing::WithParamInterface<LongRequest> {
 protected:
  // The burst device answers a single command with a run of reports that form one continuous byte
  // stream.
  void OpenBurstAdapter() {
    ASSERT_TRUE(bus_.Bus().AddDevice(
        std::make_unique<BurstDevice>(sim::EchoDescriptor(kAdapterVid, kCortexPid, "vhid/burst"))));
    ASSERT_EQ(NVX_OpenHIDWithID(kAdapterVid, kCortexPid), 1);
  }
  static void RequestReports(uint8_t count) {
    // The count goes in the first data byte; the other 63 bytes are zero.
    const std::array<uint8_t, 64> command{count};
    ASSERT_EQ(NVX_HIDReportOut(0, command.data(), 64, 0), 65u);
  }
  // The first payload byte of the next waiting report tells which report it is.
  static void ExpectNextReport(std::size_t report) {
    std::array<uint8_t, 64> next{};
    ASSERT_EQ(NVX_HIDReportIn(0, next.data(), 64, 1000), 64u);
    // StreamByte(i) is byte i of that stream, so the report numbered `report` starts with byte 64
    // × report.
    EXPECT_EQ(next[0], BurstDevice::StreamByte(64 * report));
  }
};

TEST_P(NvxHidLongRequestTest, TakesSixtyFourBytesFromEachReport) {
  const LongRequest& request = GetParam();
  OpenBurstAdapter();
  // One more report than the request needs is asked for, so the following ExpectNextReport can
  // show exactly how many were taken. For example, 65 bytes take reports 0 and 1 (only one byte of
  // report 1), and report 2 comes next.
  RequestReports(static_cast<uint8_t>(request.reportsConsumed + 1));
  std::vector<uint8_t> buffer(request.length + 16, 0xEE);
  ASSERT_EQ(NVX_HIDReportIn(0, buffer.data(), request.length, 1000), request.length);
  for (std::size_t i = 0; i < request.length; ++i) {
    ASSERT_EQ(buffer[i], BurstDevice::StreamByte(i)) << "byte " << i;
  }
  // Bytes past the requested length keep the 0xEE fill, so nothing is written beyond length even
  // when the last report is only partly used.
  for (std::size_t i = request.length; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE);
  ExpectNextReport(request.reportsConsumed);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NvxHidLongRequestTest,
                         ::testing::Values(LongRequest{65, 2}, LongRequest{128, 2},
                                           LongRequest{901, 15}, LongRequest{1024, 16}),
                         [](const auto& test) { return std::to_string(test.param.length); });

TEST_F(NvxHidLongRequestTest, RequestBeyondTheAccumulationBufferFailsAndReadsNothing) {
  OpenBurstAdapter();
  // Seventeen reports are queued, yet a request one byte over NVX_HID_MAX_REQUEST returns 0 before
  // reading any of them, so report 0 is still first in line.
  RequestReports(17);
  std::vector<uint8_t> buffer(NVX_HID_MAX_REQUEST + 1);
  EXPECT_EQ(NVX_HIDReportIn(0, buffer.data(), NVX_HID_MAX_REQUEST + 1, 1000), 0u);
  ExpectNextReport(0);
}

TEST_F(NvxHidLongRequestTest, TimeOutPartWayGivesFFFE) {
  OpenBurstAdapter();
  // Three reports supply 192 of the 901 bytes asked for. The read waits for a fourth report that
  // never comes and returns NVX_HID_TIMEOUT, not the partial count.
  RequestReports(3);
  std::vector<uint8_t> buffer(901);
  EXPECT_EQ(NVX_HIDReportIn(0, buffer.data(), 901, 50), static_cast<uint32_t>(NVX_HID_TIMEOUT));
}

class NvxHidFeatureTest : public NvxHidTest {
 protected:
  static constexpr uint16_t kIspVid = NVKIT_MAKER_VID;
  static constexpr uint16_t kIspPid = 0x7300;

  // The feature device uses the maker vendor and a 9-byte feature report (report ID plus 8 data
  // bytes). It is added before any test opens it.
  void SetUp() override {
    NvxHidTest::SetUp();
    sim::DeviceDescriptor descriptor = sim::EchoDescriptor(kIspVid, kIspPid, "vhid/isp");
    descriptor.featureReportLength = 9;
    ASSERT_TRUE(bus_.Bus().AddDevice(std::make_unique<sim::EchoDevice>(descriptor)));
  }

  // Reads the device's feature report straight through the platform HID layer, without going
  // through the library. It returns an empty vector when the open fails or the read is short.
  static std::vector<uint8_t> FeatureOnDevice() {
    auto device = platform::hid::Open("vhid/isp");
    std::vector<uint8_t> report(9, 0);
    if (!device || device->GetFeature(report) != 9) return {};
    return report;
  }
};

TEST_F(NvxHidFeatureTest, SetFeatureByIdentifiersSendsTheFeatureLength) {
  const std::vector<uint8_t> report{0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
  EXPECT_EQ(NVX_HIDSetFeature(kIspVid, kIspPid, report.data()), 1);
  EXPECT_EQ(FeatureOnDevice(), report);
  // The feature is sent by vendor and product without a table entry. A product with no device
  // returns 0, and the count stays 0 after both calls.
  EXPECT_EQ(NVX_HIDSetFeature(kIspVid, 0x7301, report.data()), 0);
  EXPECT_EQ(NVX_GetHIDCount(), 0u);  // the table is left alone
}

TEST_F(NvxHidFeatureTest, ReportOutAsFeaturePutsReportIdZeroFirst) {
  ASSERT_EQ(NVX_OpenHIDWithID(kIspVid, kIspPid), 1);
  const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(NVX_HIDReportOutSetFeature(0, data.data(), 0), 0u);
  // The data follows a report ID of 0 in the 9-byte feature report. A length of 0 returns 0, and
  // so does 9, because 9 data bytes plus the ID would need 10 bytes.
  EXPECT_EQ(NVX_HIDReportOutSetFeature(0, data.data(), 9), 0u);  // does not fit 8 data bytes
  EXPECT_EQ(NVX_HIDReportOutSetFeature(0, data.data(), 3), 3u);
  // Three data bytes are sent with the rest of the report zero-filled, and the call returns 3.
  EXPECT_EQ(FeatureOnDevice(), (std::vector<uint8_t>{0, 1, 2, 3, 0, 0, 0, 0, 0}));
  // Entry 1 is empty, so the same call fails with 0.
  EXPECT_EQ(NVX_HIDReportOutSetFeature(1, data.data(), 3), 0u);
}

}  // namespace
}  // namespace nvkit::test
