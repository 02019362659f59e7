/*
 * Checks that BinChecksum adds the first romSize bytes of an image, either as bytes or as
 * little-endian 16-bit words, and keeps the low 16 bits of the sum.
 */
#include "rollgen/bin_checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace nvkit::rollgen {
namespace {

TEST(BinChecksum, BytesOrLittleEndianWordsInSixteenBits) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::size_t romSize;
    WordSize wordSize;
    uint16_t sum;
  };
  // Worked sums: 0xA5 + 0x01 = 0xA6, with 0x77 beyond romSize; 0x102 × 0xFF = 0x100FE, which keeps
  // 0x00FE; the words 0x01A5 + 0x2211 = 0x23B6; 0xFFFF + 0x0002 wraps to 0x0001; and a romSize of
  // 3 still adds the word 0x0403, reading byte 3.
  const Case cases[] = {
      {"BytesBelowRomSize", {0xA5, 0x01, 0x77}, 2, WordSize::EightBit, 0x00A6},
      {"BytesWrap", std::vector<uint8_t>(0x102, 0xFF), 0x102, WordSize::EightBit, 0x00FE},
      {"Words", {0xA5, 0x01, 0x11, 0x22}, 4, WordSize::ThirtyTwoBit, 0x23B6},
      {"WordsWrap", {0xFF, 0xFF, 0x02, 0x00}, 4, WordSize::ThirtyTwoBit, 0x0001},
      {"OddSizeTakesTheNextByte", {0x01, 0x02, 0x03, 0x04}, 3, WordSize::ThirtyTwoBit, 0x0604},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinChecksum(c.image, c.romSize, c.wordSize), c.sum) << c.name;
  }
}

}  // namespace
}  // namespace nvkit::rollgen
