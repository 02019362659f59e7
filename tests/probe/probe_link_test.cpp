// Identify, connect, disconnect, SWD clock and requests the firmware does not understand.
#include <gtest/gtest.h>

#include "connected_probe.h"
#include "platform/hid/virtual_bus_client.h"

namespace nvkit::sim::testing {
namespace {

// One probe configuration and the identify reply bytes it must produce.
struct IdentityCase {
  uint16_t productId;
  uint16_t firmwareMajor;
  uint16_t firmwareMinor;
  uint8_t hardwareVersion;
  uint32_t idCode;
  bool writesBesideRoutine;  // feature bit 0 of byte 21
};

// The bench is never sent Connect, yet Identify must still answer.
TEST(ProbeIdentify, RepliesIdCodeVersionsAndHardwareAtTheirOffsetsWithoutConnect) {
  const IdentityCase cases[] = {{0x7601, 2, 0x0103, 1, 0x0BB11477, true},
                                {0x5700, 1, 0x0001, 3, 0x2BA01477, false},
                                {0x5701, 0x0102, 0x0304, 0xFF, 0x12345678, true}};
  for (const IdentityCase& c : cases) {
    ProbeSetup setup;
    setup.probe.productId = c.productId;
    setup.probe.firmwareMajor = c.firmwareMajor;
    setup.probe.firmwareMinor = c.firmwareMinor;
    setup.probe.hardwareVersion = c.hardwareVersion;
    setup.probe.idCode = c.idCode;
    setup.probe.writesBesideRoutine = c.writesBesideRoutine;
    ProbeOnBus bench(setup);
    ASSERT_TRUE(bench.Ready()) << bench.Error();
    ASSERT_TRUE(bench.Client().Send(code::kIdentify));
    auto reply = bench.Client().Receive(64);
    ASSERT_TRUE(reply);
    // Payload{} is all zeros, so every byte not set below must come back as zero.
    Payload expected{};
    // The ID code is little-endian in bytes 0 to 3. For example, 0x0BB11477 becomes 77 14 B1 0B.
    for (int i = 0; i < 4; ++i) expected[i] = static_cast<uint8_t>(c.idCode >> (8 * i));
    // Both firmware versions are 16-bit little-endian, the major in bytes 10 and 11 and the minor
    // in bytes 14 and 15. For example, 0x0102 becomes 02 01.
    expected[10] = static_cast<uint8_t>(c.firmwareMajor);
    expected[11] = static_cast<uint8_t>(c.firmwareMajor >> 8);
    expected[14] = static_cast<uint8_t>(c.firmwareMinor);
    expected[15] = static_cast<uint8_t>(c.firmwareMinor >> 8);
    expected[20] = c.hardwareVersion;
    expected[21] = c.writesBesideRoutine ? 1 : 0;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply->begin()))
        << "product 0x" << std::hex << c.productId;
  }
}

// Lists the devices straight from the bus socket, separately from the bench's own client, and
// expects to find only the configured probe.
TEST(ProbeIdentify, EnumeratesWithTheConfiguredIdentifiersAnd65ByteReports) {
  ProbeSetup setup;
  setup.probe.productId = 0x5701;
  setup.probe.path = "probe-under-test";
  ProbeOnBus bench(setup);
  ASSERT_TRUE(bench.Ready()) << bench.Error();
  ASSERT_TRUE(bench.Bus().Running());
  const auto devices = platform::hid::EnumerateVirtual(bench.Bus().SocketPath());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].vendorId, setup.probe.vendorId);
  EXPECT_EQ(devices[0].productId, 0x5701);
  EXPECT_EQ(devices[0].path, "probe-under-test");
  EXPECT_EQ(devices[0].inputReportLength, 65);
  EXPECT_EQ(devices[0].outputReportLength, 65);
}

TEST(ProbeLink, TargetCommandsFailUntilConnectAndAfterDisconnect) {
  ProbeOnBus bench;
  ASSERT_TRUE(bench.Ready()) << bench.Error();
  AdapterClient& client = bench.Client();
  // Phase byte 0 (start), then the address 0x20000000 in little-endian order.
  const std::array<uint8_t, 5> startRead{0, 0x00, 0x00, 0x00, 0x20};
  const std::array<uint8_t, 5> comparator{1, 0x01, 0x01, 0x00, 0x40};
  // Every one of these target commands must answer with the same status, 0 or 1.
  auto targetCommandsAnswer = [&](uint8_t expected) {
    EXPECT_EQ(client.StatusByte(code::kHaltReset), expected);
    EXPECT_EQ(client.StatusByte(code::kMemoryRead, startRead), expected);
    EXPECT_EQ(client.StatusByte(code::kMemoryRead, std::array<uint8_t, 1>{2}), expected);
    EXPECT_EQ(client.StatusByte(code::kBreakpointComparator, comparator), expected);
    EXPECT_EQ(client.StatusByte(code::kWriteRegValue, std::array<uint8_t, 6>{0, 1, 7}), expected);
    EXPECT_EQ(client.StatusByte(code::kStop), expected);
  };
  // Before Connect every target command is refused, yet SetSwdClock is accepted without a
  // connection.
  targetCommandsAnswer(0);
  EXPECT_EQ(client.StatusByte(code::kSetSwdClock, std::array<uint8_t, 1>{1}), 1);
  ASSERT_TRUE(client.Exchange(code::kConnect));
  targetCommandsAnswer(1);
  // Disconnect returns the probe to its unconnected behaviour, so the same commands fail again.
  ASSERT_TRUE(client.Exchange(code::kDisconnect));
  targetCommandsAnswer(0);
}

TEST(ProbeLink, SwdClockTakesTheSixSelectionCodes) {
  ProbeOnBus bench;
  ASSERT_TRUE(bench.Ready()) << bench.Error();
  // Codes 0 to 5 are accepted. Codes 6 and 7 are tried to show that the range ends there.
  for (int selection = 0; selection < 8; ++selection) {
    const std::array<uint8_t, 1> field{static_cast<uint8_t>(selection)};
    EXPECT_EQ(bench.Client().StatusByte(code::kSetSwdClock, field), selection <= 5 ? 1 : 0)
        << "code " << selection;
  }
}

// Unknown command codes, and phase bytes other than 0 to 3 for memory commands, still get a reply.
// Its status is anything but 1, and a later HaltReset shows the probe kept in step.
TEST_F(ConnectedProbe, UnknownCodesAndPhasesGetAFailureStatusAndTheProbeCarriesOn) {
  const struct {
    uint16_t code;
    std::vector<uint8_t> fields;
  } requests[] = {{0x0000, {}},
                  {0x0002, {}},
                  {0x7FFF, {}},
                  {0x8001, {}},
                  {0xFFFF, {0xFF, 0xFF}},
                  {code::kMemoryRead, {4}},
                  {code::kMemoryRead, {0xFF}},
                  {code::kMemoryWrite, {4}},
                  {code::kMemoryWrite, {0x80}}};
  for (const auto& request : requests) {
    auto status = Client().StatusByte(request.code, request.fields);
    // An empty optional would mean no reply arrived at all, which is a different failure from a
    // refusal.
    ASSERT_TRUE(status.has_value()) << std::hex << request.code;
    EXPECT_NE(*status, 1) << std::hex << request.code;
  }
  EXPECT_TRUE(Client().Exchange(code::kHaltReset));
}

}  // namespace
}  // namespace nvkit::sim::testing
