// The tool's HID transport: which devices the search accepts, the device table, selection, and
// how feature reports are cut to and from the set length.
#include "usbwriter/transport/hid_transport.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "sim/vhid/echo_device.h"
#include "usbwriter/isp_on_bus.h"
#include "usbwriter/transport/instance_string.h"

namespace nvkit::test {
namespace {

namespace chips = usbwriter::chips;
using usbwriter::protocol::Generation;
using usbwriter::protocol::RETURN_OK;
using usbwriter::transport::HidTransport;
using usbwriter::transport::kSearchFailed;

// The product ID the echo devices in these tests report. A search for 0x7301 finds none.
constexpr uint16_t kPid = 0x7300;

// An echo device with a feature report of `length` bytes (report ID included).
void AddFeatureEcho(TestBus& bus, const std::string& path, uint16_t length, bool reportIds) {
  sim::DeviceDescriptor descriptor = sim::EchoDescriptor(chips::kMakerVendorId, kPid, path);
  // The length includes the report ID byte, so 9 is eight data bytes and 65 is sixty-four.
  descriptor.featureReportLength = length;
  descriptor.usesReportIds = reportIds;
  bus.Bus().AddDevice(std::make_unique<sim::EchoDevice>(descriptor));
}

TEST(HidTransport, AcceptsOnlyTheSetLengthBehindReportIdZero) {
  TestBus bus;
  AddFeatureEcho(bus, "a-short", 9, false);
  AddFeatureEcho(bus, "b-long", 65, false);
  // c-ids and d-no-feature are never accepted: one uses report IDs, the other has no feature
  // report.
  AddFeatureEcho(bus, "c-ids", 9, true);
  bus.AddEcho(chips::kMakerVendorId, kPid, "d-no-feature");
  HidTransport transport;
  // With the default size, only the 9-byte device is accepted.
  ASSERT_EQ(transport.Open_HID(chips::kMakerVendorId, kPid), 0);
  ASSERT_EQ(transport.HID_Count(), 1);
  EXPECT_EQ(transport.Device(0)->devicePath, "a-short");
  // After a size of 64, only the 65-byte device matches, so the accepted report is one byte longer
  // than the set size.
  transport.Set_Feature_Size(64);
  ASSERT_EQ(transport.Open_HID(chips::kMakerVendorId, kPid), 0);
  ASSERT_EQ(transport.HID_Count(), 1);
  EXPECT_EQ(transport.Device(0)->devicePath, "b-long");
  // A failed search also empties the device table, leaving a count of 0.
  EXPECT_EQ(transport.Open_HID(chips::kMakerVendorId, 0x7301), kSearchFailed);
  EXPECT_EQ(transport.HID_Count(), 0);
}

TEST(HidTransport, ShortDataOnALongReportKeepsTheBufferTail) {
  TestBus bus;
  AddFeatureEcho(bus, "long", 65, false);
  HidTransport transport;
  transport.Set_Feature_Size(64);
  ASSERT_EQ(transport.Open_HID(chips::kMakerVendorId, kPid), 0);
  std::vector<uint8_t> full(64);
  // Fills the buffer with 0x80 to 0xBF, so any byte left over from this send can be told apart
  // from the later eight.
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(0x80 + i);
  ASSERT_TRUE(transport.Set_Feature(full));
  const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(transport.Set_Feature(eight));
  std::vector<uint8_t> back(64);
  // The 64-byte read returns the eight bytes just sent, followed by bytes 8 to 63 of the first
  // send.
  ASSERT_TRUE(transport.Get_Feature(back));
  std::vector<uint8_t> expected = eight;
  // The read before also passed through the transfer buffer: its tail is what was sent first.
  expected.insert(expected.end(), full.begin() + 8, full.end());
  EXPECT_EQ(back, expected);
  std::vector<uint8_t> first8(8, 0xEE);
  // A read into an 8-byte buffer gets only the first eight bytes of the report.
  ASSERT_TRUE(transport.Get_Feature(first8));
  EXPECT_EQ(first8, eight);
}

TEST(HidTransport, NoDeviceSelectedMeansNoTransfer) {
  TestBus bus;
  HidTransport transport;
  // With nothing on the bus the search fails. Transfers and name lookups then return false instead
  // of reaching a device.
  EXPECT_EQ(transport.Open_HID(chips::kMakerVendorId, kPid), kSearchFailed);
  std::vector<uint8_t> data(8);
  EXPECT_FALSE(transport.Set_Feature(data));
  EXPECT_FALSE(transport.Get_Feature(data));
  std::string name;
  EXPECT_FALSE(transport.HID_Name(0, name));
}

// Nine chips of one type: the table keeps eight; each selected in turn answers with its own
// version bytes.
TEST(HidTransport, EightChipsListedAndEachSelectedInTurn) {
  IspOnBus bench;
  for (uint8_t i = 0; i < 9; ++i)
    bench.AddChip("NVU101", [i](sim::IspChipConfig& config) {
      // Byte 2 of each chip's version is 0x10 plus its index, so the chip that answers shows which
      // device is selected.
      config.version = std::array<uint8_t, 4>{0x00, 0x01, static_cast<uint8_t>(0x10 + i), 0x00};
    });
  ASSERT_TRUE(bench.Open(0));
  HidTransport& transport = bench.Transport();
  // Nine chips are attached, but the table holds only eight.
  ASSERT_EQ(transport.HID_Count(), 8);
  platform::ScriptedMessageBox boxes;
  for (int index = 0; index < 8; ++index) {
    std::string name;
    ASSERT_TRUE(transport.HID_Name(index, name));
    // Names are the devices' serial strings, numbered from 1: index 0 gives "ISP000001".
    EXPECT_EQ(name, "ISP00000" + std::to_string(index + 1));
    transport.Select_HID(index);
    // Each newly selected chip is put into boot mode before its version is asked for.
    ASSERT_TRUE(bench.Isp().ReturnBootMode(0, bench.LogSink(), boxes));
    uint32_t version = 0;
    ASSERT_EQ(bench.Isp().GetFirmwareVersion(Generation::kFirst, version), RETURN_OK);
    // The version reads as a little-endian word, so byte 2 ends up in bits 16 to 23. At index 2
    // the bytes 00 01 12 00 give 0x00120100, and shifted right by 16 that is 0x12.
    EXPECT_EQ(version >> 16, 0x10u + static_cast<uint32_t>(index)) << "device " << index;
  }
  // Selecting index 8, past the table, leaves device 0 selected instead of device 7.
  transport.Select_HID(8);
  EXPECT_EQ(transport.Selected(), 0);
  EXPECT_FALSE(transport.HID_Name(8, *std::make_unique<std::string>()));
}

// The instance is the third '#'-separated field. Paths with fewer than three fields, such as
// "/dev/hidraw3" or "a#b", give an empty string.
TEST(InstanceString, IsTheThirdFieldOfTheInterfacePath) {
  struct Case {
    const char* path;
    const char* instance;
  };
  const Case cases[] = {
      {R"(\\?\hid#vid_fff1&pid_7300#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
       "7&1a2b3c4d&0&0000"},
      {R"(\\?\hid#vid_fff1&pid_7300&mi_01#8&2b&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030})",
       "8&2b&0&0001"},
      {"/dev/hidraw3", ""},
      {"a#b", ""},
      {"a#b#c", "c"},
  };
  for (const Case& c : cases) EXPECT_EQ(usbwriter::transport::InstanceOfPath(c.path), c.instance);
}

}  // namespace
}  // namespace nvkit::test
