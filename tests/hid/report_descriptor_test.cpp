#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace nvkit::platform::hid {
namespace {

struct DescriptorCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<ReportLayout> expected;
};

// Vendor page, 64-byte input and output report without report IDs: the adapter's shape.
const std::vector<uint8_t> kAdapter{0x06, 0x00, 0xFF,        // Usage Page (vendor 0xFF00)
                                    0x09, 0x01,              // Usage 1
                                    0xA1, 0x01,              // Collection (Application)
                                    0x15, 0x00,              //   Logical Minimum 0
                                    0x26, 0xFF, 0x00,        //   Logical Maximum 255
                                    0x75, 0x08,              //   Report Size 8
                                    0x95, 0x40,              //   Report Count 64
                                    0x09, 0x01, 0x81, 0x02,  // Usage, Input
                                    0x09, 0x01, 0x91, 0x02,  // Usage, Output
                                    0xC0};

// Two feature reports with IDs (8 and 64 bytes) and a 2-byte input report with ID 1.
const std::vector<uint8_t> kNumbered{
    0x05, 0x01, 0x09, 0x00, 0xA1, 0x01,              // Generic Desktop, Usage 0, Collection
    0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02,  // ID 1: input 2 bytes
    0x85, 0x02, 0x95, 0x08, 0xB1, 0x02,              // ID 2: feature 8 bytes
    0x85, 0x03, 0x95, 0x40, 0xB1, 0x02,              // ID 3: feature 64 bytes
    0xC0};

// Push/Pop restore the report size; bits of one report add up across items (3 + 5 + 16 bits).
const std::vector<uint8_t> kPushPop{0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1,
                                    0x01, 0x75, 0x08, 0xA4,              // Report Size 8, Push
                                    0x75, 0x01, 0x95, 0x03, 0x81, 0x02,  // 3 bits
                                    0x95, 0x05, 0x81, 0x01,              // 5 bits
                                    0xB4, 0x95, 0x02, 0x81, 0x02,  // Pop: size 8 again, 2 x 8 bits
                                    0xC0};

// A long item is skipped; a 4-byte usage carries its own page.
const std::vector<uint8_t> kLongItemAndExtendedUsage{
    0xFE, 0x02, 0x10, 0xAA, 0xBB,  // long item with 2 data bytes
    0x0B, 0x05, 0x00, 0x0C, 0x00,  // Usage 0x000C0005 (page 0x0C, usage 5)
    0xA1, 0x01, 0x75, 0x08, 0x95, 0x09, 0xB1, 0x02, 0xC0};

ReportLayout Layout(uint16_t in, uint16_t out, uint16_t feature, bool ids, uint16_t page,
                    uint16_t usage) {
  return {in, out, feature, ids, page, usage};
}

class ReportDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, GivesLengthsWithTheReportIdByte) {
  const DescriptorCase& c = GetParam();
  const auto layout = ParseReportDescriptor(c.bytes);
  ASSERT_EQ(layout.has_value(), c.expected.has_value());
  if (!layout) return;
  EXPECT_EQ(layout->inputReportLength, c.expected->inputReportLength);
  EXPECT_EQ(layout->outputReportLength, c.expected->outputReportLength);
  EXPECT_EQ(layout->featureReportLength, c.expected->featureReportLength);
  EXPECT_EQ(layout->usesReportIds, c.expected->usesReportIds);
  EXPECT_EQ(layout->usagePage, c.expected->usagePage);
  EXPECT_EQ(layout->usage, c.expected->usage);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReportDescriptorTest,
    ::testing::Values(
        DescriptorCase{"Adapter", kAdapter, Layout(65, 65, 0, false, 0xFF00, 1)},
        DescriptorCase{"Numbered", kNumbered, Layout(3, 0, 65, true, 0x01, 0)},
        DescriptorCase{"PushPop", kPushPop, Layout(4, 0, 0, false, 0xFF00, 2)},
        DescriptorCase{"LongItem", kLongItemAndExtendedUsage, Layout(0, 0, 10, false, 0x0C, 5)},
        DescriptorCase{"Empty", {}, Layout(0, 0, 0, false, 0, 0)},
        DescriptorCase{"TruncatedItem", {0x06, 0x00}, std::nullopt},
        DescriptorCase{"TruncatedLongItem", {0xFE, 0x05, 0x10, 0x00}, std::nullopt},
        DescriptorCase{"PopWithoutPush", {0xB4}, std::nullopt},
        DescriptorCase{"ReportIdZero", {0x85, 0x00}, std::nullopt},
        DescriptorCase{"OverlongReport",
                       {0x77, 0xFF, 0xFF, 0x00, 0x00, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02},
                       std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nvkit::platform::hid
