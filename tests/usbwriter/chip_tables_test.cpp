#include "usbwriter/chips/chip_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nvkit::usbwriter::chips {
namespace {

TEST(ChipTables, NamesMatchExactlyAndUnknownNamesAreType0) {
  EXPECT_EQ(ChipTypeOf("NVU181B"), 12);
  EXPECT_EQ(ChipTypeOf("NVM32x"), 10);
  EXPECT_EQ(ChipTypeOf("NVU161"), 6);
  EXPECT_EQ(ChipTypeOf("nvu181b"), 0);
  EXPECT_EQ(ChipTypeOf("NVM32X"), 0);
  EXPECT_FALSE(FindChipType("NVM32X").has_value());
}

TEST(ChipTables, ChipListOffersAllButTheTwoBuiltInOnlyNames) {
  const auto names = ChipNames();
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const ChipName& n) { return n.listed; }),
            31);
  for (const ChipName& name : names)
    EXPECT_EQ(name.listed, name.type != 5 && name.type != 6) << name.name;
}

// The 32-bit blank sums are the word sums of an erased memory of the image size.
TEST(ChipTables, WideBlankSumsAreWordSumsOfErasedMemory) {
  for (int type = 9; type <= 11; ++type) {
    const VariantRecord& variant = VariantRecordOf(ChipTypeRecordOf(type).firstVariant);
    const uint32_t words = variant.fileSize / 2;
    EXPECT_EQ(static_cast<uint16_t>(words * 0xFFFFu), variant.blankSum) << variant.model;
  }
}

TEST(ChipTables, VariantFollowsTheDevicesVariantByte) {
  EXPECT_EQ(VariantOfDevice(0, {0x00, 0x01, 0x00, 0x01}), 1);
  EXPECT_EQ(VariantOfDevice(0, {0x00, 0x01, 0x00, 0x02}), std::nullopt);
  EXPECT_EQ(VariantOfDevice(8, {0x00, 0x09, 0x00, 0x01}), 11);
  EXPECT_EQ(VariantOfDevice(12, {0x00, 0x0A, 0x00, 0x01}), std::nullopt);
  EXPECT_EQ(VariantOfDevice(10, {0x20, 0x01, 0x00, 0x02}), 13);
  EXPECT_EQ(VariantOfDevice(10, {0x20, 0x01, 0x01, 0x02}), std::nullopt);
}

}  // namespace
}  // namespace nvkit::usbwriter::chips
