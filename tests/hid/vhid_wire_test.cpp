/*
 * Checks the vhid wire encoding used between the platform HID layer and the bus: device lists,
 * framed messages, the holder pid of a refused open, and feature requests. Each test encodes a
 * value, decodes it and compares it field by field. It also feeds inputs that are cut short, one
 * byte too long or out of range, and each of these must decode to an empty optional rather than a
 * partial value.
 */
#include "platform/hid/vhid_wire.h"

#include <gtest/gtest.h>

namespace nvkit::platform::hid::vhid {
namespace {

// Every field is set away from the DeviceInfo default, including non-ASCII serial bytes and
// usesReportIds true, so any field the encoder drops or misorders shows up as a mismatch.
DeviceInfo SampleDevice() {
  DeviceInfo device;
  device.vendorId = 0xFFF0;
  device.productId = 0x7601;
  device.release = 0x0210;
  device.path = "vhid/probe-1";
  device.serial = "S\xC3\xA9rie 42";  // UTF-8 passes through untouched
  device.manufacturer = "NV Kit";
  device.product = "Probe";
  device.instance = "7&1a2b&0&0000";
  device.usagePage = 0xFF00;
  device.usage = 1;
  device.inputReportLength = 65;
  device.outputReportLength = 65;
  device.featureReportLength = 9;
  device.usesReportIds = true;
  return device;
}

TEST(VhidWire, DeviceListSurvivesTheRoundTrip) {
  // A default DeviceInfo follows the sample, so empty strings and zero fields must also round-trip
  // without shifting the second entry. Only the first entry's fields are compared, but the size
  // check proves both were read.
  const std::vector<DeviceInfo> devices{SampleDevice(), DeviceInfo{}};
  const auto decoded = DecodeDeviceList(EncodeDeviceList(devices));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  const DeviceInfo& first = (*decoded)[0];
  const DeviceInfo expected = SampleDevice();
  EXPECT_EQ(first.vendorId, expected.vendorId);
  EXPECT_EQ(first.productId, expected.productId);
  EXPECT_EQ(first.release, expected.release);
  EXPECT_EQ(first.path, expected.path);
  EXPECT_EQ(first.serial, expected.serial);
  EXPECT_EQ(first.manufacturer, expected.manufacturer);
  EXPECT_EQ(first.product, expected.product);
  EXPECT_EQ(first.instance, expected.instance);
  EXPECT_EQ(first.usagePage, expected.usagePage);
  EXPECT_EQ(first.usage, expected.usage);
  EXPECT_EQ(first.inputReportLength, expected.inputReportLength);
  EXPECT_EQ(first.outputReportLength, expected.outputReportLength);
  EXPECT_EQ(first.featureReportLength, expected.featureReportLength);
  EXPECT_EQ(first.usesReportIds, expected.usesReportIds);
}

TEST(VhidWire, EveryCutOfAListIsRejected) {
  const std::vector<uint8_t> whole = EncodeDeviceList({SampleDevice()});
  // Every prefix is rejected, from zero bytes up to one short of the whole. The whole list with
  // one byte appended is rejected too, so the decoder accepts only an encoding that ends exactly
  // after the last device.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(DecodeDeviceList(std::span(whole).first(length))) << "cut at " << length;
  }
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(DecodeDeviceList(longer));
}

TEST(VhidWire, MessageKeepsHeaderAndBody) {
  // The sequence fills all four bytes with different values and ok is false, so a truncated,
  // swapped or defaulted header field would fail one of the comparisons.
  const Message sent{MessageType::FeatureReport, 0xA1B2C3D4, false, {0, 1, 2}};
  const auto received = Decode(Encode(sent));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->type, sent.type);
  EXPECT_EQ(received->sequence, sent.sequence);
  EXPECT_EQ(received->ok, sent.ok);
  EXPECT_EQ(received->body, sent.body);
  EXPECT_FALSE(Decode(std::vector<uint8_t>{0x81, 0, 0, 0, 0}));
}

// A refused open names the holding process; anything but four bytes of a positive pid names none.
TEST(VhidWire, HolderIsFourBytesOfAPositivePid) {
  EXPECT_EQ(DecodeHolder(EncodeHolder(123456)), 123456);
  EXPECT_EQ(DecodeHolder({}), std::nullopt);
  // A pid of 0 still encodes, but it decodes as no holder.
  EXPECT_EQ(DecodeHolder(EncodeHolder(0)), std::nullopt);
  std::vector<uint8_t> longer = EncodeHolder(7);
  longer.push_back(0);
  EXPECT_EQ(DecodeHolder(longer), std::nullopt);
}

TEST(VhidWire, FeatureRequestNeedsExactlyThreeBytes) {
  const auto request = DecodeFeatureRequest(EncodeFeatureRequest({7, 65}));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->reportId, 7);
  EXPECT_EQ(request->length, 65);
  // Two bytes and four bytes are both rejected. Only an exact three-byte request decodes, here
  // back into report ID 7 and length 65.
  EXPECT_FALSE(DecodeFeatureRequest(std::vector<uint8_t>{7, 65}));
  EXPECT_FALSE(DecodeFeatureRequest(std::vector<uint8_t>{7, 65, 0, 0}));
}

}  // namespace
}  // namespace nvkit::platform::hid::vhid
