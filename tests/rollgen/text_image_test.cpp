/*
 * Tests the text image of a binary, in which each word becomes a record of a 16-bit binary index,
 * the word's bits and CRLF. Reading the records back gives a 16-bit sum, printed as a SUM line.
 * Parameterised cases check formatting and sum together. Edge tests cover index wrap-around,
 * unpadded sum lines and refusal of damaged records.
 */
#include "rollgen/text_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace nvkit::rollgen {
namespace {

struct TextCase {
  const char* name;
  std::vector<uint8_t> bin;
  WordSize wordSize;
  std::optional<std::string> records;  // not spelled out for long images
  std::string sumLine;
};

class TextImage : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextImage, RecordsAndReadBackSum) {
  const TextCase& c = GetParam();
  const std::string records = FormatTextImage(c.bin, c.wordSize);
  if (c.records) {
    EXPECT_EQ(records, *c.records);
  }
  // The sum is taken from the formatted text, not from bin, so each case also checks that the
  // records read back.
  const std::optional<uint16_t> sum = SumOfTextImage(records, c.wordSize);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(SumLine(*sum), c.sumLine);
}

// Sums wrap at 16 bits, so 258 bytes of FF add to 0x100FE and leave FE. 32-bit words are
// little-endian with their halves added: FFFFFFFF adds 0x1FFFE, so that case totals 0x20001 and
// leaves 1. Bytes short of a full word are dropped, giving 0x0403 + 0x0201 = 0x604.
INSTANTIATE_TEST_SUITE_P(
    Images, TextImage,
    ::testing::Values(TextCase{"EightBitA501",
                               {0xA5, 0x01},
                               WordSize::EightBit,
                               "0000000000000000"
                               "10100101\r\n"
                               "0000000000000001"
                               "00000001\r\n",
                               "SUM=A6\r\n"},
                      TextCase{"EightBitSumFF",
                               {0xFF},
                               WordSize::EightBit,
                               "0000000000000000"
                               "11111111\r\n",
                               "SUM=FF\r\n"},
                      TextCase{"EightBitSumWraps", std::vector<uint8_t>(258, 0xFF),
                               WordSize::EightBit, std::nullopt, "SUM=FE\r\n"},
                      TextCase{"ThirtyTwoBitLittleEndian",
                               {0x2B, 0x1A, 0x00, 0x00},
                               WordSize::ThirtyTwoBit,
                               "0000000000000000"
                               "00000000000000000001101000101011\r\n",
                               "SUM=1A2B\r\n"},
                      TextCase{"ThirtyTwoBitHalvesAdded",
                               {0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                               WordSize::ThirtyTwoBit,
                               "0000000000000000"
                               "00000000000000100000000000000001\r\n"
                               "0000000000000001"
                               "11111111111111111111111111111111\r\n",
                               "SUM=1\r\n"},
                      TextCase{"ThirtyTwoBitPartialWordDropped",
                               {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
                               WordSize::ThirtyTwoBit,
                               "0000000000000000"
                               "00000100000000110000001000000001\r\n",
                               "SUM=604\r\n"},
                      TextCase{"Empty", {}, WordSize::EightBit, "", "SUM=0\r\n"}),
    test::CaseName{});

TEST(TextImageEdges, SumLinesHaveNoLeadingZeros) {
  EXPECT_EQ(SumLine(0x1A2B), "SUM=1A2B\r\n");
  // "SUM=", four hex digits and CRLF make 10 characters, while FF makes 8, so no zero padding is
  // added.
  EXPECT_EQ(SumLine(0x1A2B).size(), 10U);
  EXPECT_EQ(SumLine(0xFF).size(), 8U);
}

TEST(TextImageEdges, IndexWrapsAfter65536Records) {
  std::vector<uint8_t> bin(0x10001, 0x00);
  bin.back() = 0x80;
  const std::string records = FormatTextImage(bin, WordSize::EightBit);
  // Each 8-bit record is 16 index digits, 8 data digits and CRLF.
  const std::size_t length = 26;
  ASSERT_EQ(records.size(), bin.size() * length);
  // Record 0xFFFF carries the all-ones index and record 0x10000 starts over at zero, so the index
  // is kept to 16 bits.
  EXPECT_EQ(records.substr(0xFFFF * length, length),
            "1111111111111111"
            "00000000\r\n");
  EXPECT_EQ(records.substr(0x10000 * length, length),
            "0000000000000000"
            "10000000\r\n");
}

TEST(TextImageEdges, ReadBackRefusesDamagedRecords) {
  const std::string good = FormatTextImage(std::vector<uint8_t>{0xA5, 0x01}, WordSize::EightBit);
  std::string badDigit = good;
  // Position 20 lies among the data digits (16 to 23) and position 25 is the record's final line
  // feed. Dropping the first character shifts every record out of place.
  badDigit[20] = '2';
  std::string badEnd = good;
  badEnd[25] = 'x';
  for (const std::string& damaged : {badDigit, badEnd, good.substr(1)}) {
    EXPECT_FALSE(SumOfTextImage(damaged, WordSize::EightBit).has_value()) << damaged;
  }
}

}  // namespace
}  // namespace nvkit::rollgen
