// GDB's erase and write requests turned into download ranges: writes land over the erased
// value, erased blocks without writes stay erased, and requests outside erased flash are
// refused without changing what was staged.
#include "gdbserver/flash_staging.h"

#include <gtest/gtest.h>

namespace nvkit::host::gdb {
namespace {

// Two regions of different sector sizes and an erased value of 0xFF, as a sector list gives.
FlashStaging MakeStaging() {
  return FlashStaging(
      {FlashBlocks{0x0, 0x1000, 0x400, 0xFF}, FlashBlocks{0x8000, 0x800, 0x800, 0x00}});
}

TEST(FlashStaging, WritesLandOverTheErasedValueOfTheWholeErasedRange) {
  FlashStaging staging = MakeStaging();
  ASSERT_TRUE(staging.Erase(0x400, 0x400));
  ASSERT_TRUE(staging.Erase(0x0, 0x400));  // touches the first: one range
  ASSERT_TRUE(staging.Write(0x2, "ab"));
  ASSERT_TRUE(staging.Write(0x7FE, "cd"));
  const auto ranges = staging.Ranges();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].address, 0x0u);
  ASSERT_EQ(ranges[0].bytes.size(), 0x800u);
  std::vector<uint8_t> expected(0x800, 0xFF);
  expected[2] = 'a';
  expected[3] = 'b';
  expected[0x7FE] = 'c';
  expected[0x7FF] = 'd';
  EXPECT_EQ(ranges[0].bytes, expected);
}

TEST(FlashStaging, SeparateRangesKeepTheirRegionsErasedValue) {
  FlashStaging staging = MakeStaging();
  ASSERT_TRUE(staging.Erase(0xC00, 0x400));
  ASSERT_TRUE(staging.Erase(0x8000, 0x800));
  ASSERT_TRUE(staging.Write(0x8001, "z"));
  const auto ranges = staging.Ranges();
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].address, 0xC00u);
  EXPECT_EQ(ranges[0].bytes, std::vector<uint8_t>(0x400, 0xFF));
  EXPECT_EQ(ranges[1].address, 0x8000u);
  EXPECT_EQ(ranges[1].bytes[0], 0x00);
  EXPECT_EQ(ranges[1].bytes[1], 'z');
}

struct RefusedCase {
  const char* name;
  uint32_t address;
  uint32_t length;
};

TEST(FlashStaging, ErasesOffTheBlocksOrOutsideFlashAreRefused) {
  const RefusedCase cases[] = {
      {"unaligned start", 0x200, 0x400},
      {"partial block", 0x0, 0x200},
      {"past the region", 0xC00, 0x800},
      {"outside flash", 0x20000000, 0x400},
      {"empty", 0x0, 0x0},
  };
  for (const RefusedCase& c : cases) {
    FlashStaging staging = MakeStaging();
    EXPECT_FALSE(staging.Erase(c.address, c.length)) << c.name;
    EXPECT_TRUE(staging.Empty()) << c.name;
  }
}

TEST(FlashStaging, WritesOutsideErasedRangesAreRefusedAndClearForgetsAll) {
  FlashStaging staging = MakeStaging();
  ASSERT_TRUE(staging.Erase(0x0, 0x400));
  EXPECT_FALSE(staging.Write(0x3FF, "ab")) << "runs past the erased range";
  EXPECT_FALSE(staging.Write(0x400, "a"));
  EXPECT_FALSE(staging.Write(0x0, ""));
  EXPECT_EQ(staging.Ranges()[0].bytes, std::vector<uint8_t>(0x400, 0xFF));
  staging.Clear();
  EXPECT_TRUE(staging.Empty());
  EXPECT_TRUE(staging.Ranges().empty());
}

}  // namespace
}  // namespace nvkit::host::gdb
