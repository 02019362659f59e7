// GDB's flash reads kept between stops: the bytes are those of the target, each line is read
// once until the cache is emptied, lines stop at their region's end, and reads outside flash or
// a refused line are left to the caller.
#include "gdbserver/code_read_cache.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace nvkit::host::gdb {
namespace {

// Flash of 0x1000 bytes at 0 and of 0x50 bytes at 0x8000 whose bytes are their address's low
// byte; every read the cache makes is recorded, and those in `refused` fail.
class CodeReadCacheTest : public ::testing::Test {
 protected:
  struct Read {
    uint32_t address;
    uint32_t length;
    bool operator==(const Read&) const = default;
  };

  CodeReadCache cache{
      {FlashBlocks{0x0, 0x1000, 0x400, 0xFF}, FlashBlocks{0x8000, 0x50, 0x50, 0xFF}},
      [this](uint32_t address, uint8_t* data, uint32_t length) {
        reads.push_back({address, length});
        if (address == refused) return false;
        for (uint32_t i = 0; i < length; ++i) {
          data[i] = static_cast<uint8_t>(address + i);
        }
        return true;
      }};
  std::vector<Read> reads;
  uint32_t refused = 0xFFFFFFFF;
};

std::vector<uint8_t> Expected(uint32_t address, uint32_t length) {
  std::vector<uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(address));
  return bytes;
}

TEST_F(CodeReadCacheTest, ReadsEachLineOnceUntilEmptied) {
  std::vector<uint8_t> data(4);
  ASSERT_TRUE(cache.Read(0x98, data));
  EXPECT_EQ(data, Expected(0x98, 4));
  ASSERT_TRUE(cache.Read(0x94, data));
  EXPECT_EQ(data, Expected(0x94, 4));
  EXPECT_EQ(reads, (std::vector<Read>{{0x80, 64}}));
  cache.Invalidate();
  ASSERT_TRUE(cache.Read(0x96, data));
  EXPECT_EQ(reads, (std::vector<Read>{{0x80, 64}, {0x80, 64}}));
}

TEST_F(CodeReadCacheTest, AReadAcrossLinesTakesBoth) {
  std::vector<uint8_t> data(8);
  ASSERT_TRUE(cache.Read(0xBC, data));
  EXPECT_EQ(data, Expected(0xBC, 8));
  EXPECT_EQ(reads, (std::vector<Read>{{0x80, 64}, {0xC0, 64}}));
}

TEST_F(CodeReadCacheTest, ALongReadIsLeftToTheCallerUnlessAllItsLinesAreKept) {
  std::vector<uint8_t> dump(0x80);
  EXPECT_FALSE(cache.Read(0x100, dump));
  EXPECT_TRUE(reads.empty());
  std::vector<uint8_t> word(4);
  ASSERT_TRUE(cache.Read(0x100, word));
  ASSERT_TRUE(cache.Read(0x140, word));
  ASSERT_TRUE(cache.Read(0x100, dump));
  EXPECT_EQ(dump, Expected(0x100, 0x80));
  EXPECT_EQ(reads, (std::vector<Read>{{0x100, 64}, {0x140, 64}}));
}

TEST_F(CodeReadCacheTest, TheLastLineEndsWithItsRegion) {
  std::vector<uint8_t> data(4);
  ASSERT_TRUE(cache.Read(0x804C, data));
  EXPECT_EQ(data, Expected(0x804C, 4));
  EXPECT_EQ(reads, (std::vector<Read>{{0x8040, 0x10}}));
}

struct Outside {
  const char* name;
  uint32_t address;
  uint32_t length;
};

class CodeReadCacheOutside : public CodeReadCacheTest,
                             public ::testing::WithParamInterface<Outside> {};

TEST_P(CodeReadCacheOutside, IsLeftToTheCaller) {
  std::vector<uint8_t> data(GetParam().length);
  EXPECT_FALSE(cache.Read(GetParam().address, data));
  EXPECT_TRUE(reads.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, CodeReadCacheOutside,
    ::testing::Values(Outside{"Ram", 0x20000000, 4}, Outside{"PastTheRegionsEnd", 0xFFE, 4},
                      Outside{"BetweenRegions", 0x4000, 4},
                      Outside{"WrappingTheAddressSpace", 0xFFFFFFFE, 4}, Outside{"Empty", 0x10, 0}),
    [](const ::testing::TestParamInfo<Outside>& test) { return test.param.name; });

TEST_F(CodeReadCacheTest, ARefusedLineIsNotKept) {
  refused = 0x40;
  std::vector<uint8_t> data(4);
  EXPECT_FALSE(cache.Read(0x44, data));
  refused = 0xFFFFFFFF;
  ASSERT_TRUE(cache.Read(0x44, data));
  EXPECT_EQ(data, Expected(0x44, 4));
  EXPECT_EQ(reads, (std::vector<Read>{{0x40, 64}, {0x40, 64}}));
}

}  // namespace
}  // namespace nvkit::host::gdb
