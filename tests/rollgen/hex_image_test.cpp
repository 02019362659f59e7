/*
 * Checks LoadHexImage, which lays the data records of Intel HEX text over an image of kImageSize
 * bytes prefilled with the fill byte. It also remembers the address of the last data record in
 * file order and refuses a malformed line with a message naming that line. Record types other than
 * data are skipped, as are blank lines, and a Ctrl-Z ends the text.
 */
#include "rollgen/hex_image.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rollgen/rom_size_table.h"
#include "test_support.h"

namespace nvkit::rollgen {
namespace {

struct LoadCase {
  const char* name;
  std::string file;
  uint8_t fill;
  std::map<std::size_t, uint8_t> written;  // every byte that differs from the fill byte
  // Address of the last data record read, or empty when there is none.
  std::optional<uint16_t> lastDataAddress;
};

class HexLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(HexLoad, CopiesDataRecordsOverTheFill) {
  const LoadCase& c = GetParam();
  const HexImage image = LoadHexImage(c.file, c.fill);
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.bytes.size(), kImageSize);
  // Collects only bytes that differ from the fill, so a data byte equal to the fill cannot be told
  // apart and is left out of `written`.
  std::map<std::size_t, uint8_t> differing;
  for (std::size_t i = 0; i < image.bytes.size(); ++i) {
    if (image.bytes[i] != c.fill) differing[i] = image.bytes[i];
  }
  EXPECT_EQ(differing, c.written);
  EXPECT_EQ(image.lastDataAddress, c.lastDataAddress);
}

// Worked cases: the 04 record does not shift the address, so the data at 2 stays at 2. A record at
// 0x3000 followed by one at 5 leaves 5 as the last address. Four bytes at 0xFFFE keep only 0xFFFE
// and 0xFFFF. An empty record at 0x2000 writes nothing, yet it becomes the last address. Several
// trailing bytes here are not valid checksums, and those loads still succeed.
INSTANTIATE_TEST_SUITE_P(
    Files, HexLoad,
    ::testing::Values(
        // SDCC's linker writes records of up to 32 bytes.
        LoadCase{"ThirtyTwoByteRecord",
                 ":20001300" + std::string(62, '0') + "A5" + "00\n",
                 0xFF,
                 {{0x13, 0x00}, {0x14, 0x00}, {0x15, 0x00}, {0x16, 0x00}, {0x17, 0x00},
                  {0x18, 0x00}, {0x19, 0x00}, {0x1A, 0x00}, {0x1B, 0x00}, {0x1C, 0x00},
                  {0x1D, 0x00}, {0x1E, 0x00}, {0x1F, 0x00}, {0x20, 0x00}, {0x21, 0x00},
                  {0x22, 0x00}, {0x23, 0x00}, {0x24, 0x00}, {0x25, 0x00}, {0x26, 0x00},
                  {0x27, 0x00}, {0x28, 0x00}, {0x29, 0x00}, {0x2A, 0x00}, {0x2B, 0x00},
                  {0x2C, 0x00}, {0x2D, 0x00}, {0x2E, 0x00}, {0x2F, 0x00}, {0x30, 0x00},
                  {0x31, 0x00}, {0x32, 0xA5}},
                 0x13},
        LoadCase{"FillZero", ":02000000A50158\n", 0x00, {{0, 0xA5}, {1, 0x01}}, 0},
        LoadCase{"FillFF", ":02000000A50158\n", 0xFF, {{0, 0xA5}, {1, 0x01}}, 0},
        LoadCase{"LowerCaseDigitsAndCrLf",
                 ":02001000a5015e\r\n",
                 0xFF,
                 {{0x10, 0xA5}, {0x11, 0x01}},
                 0x10},
        LoadCase{"OtherRecordTypesIgnored",
                 ":020000040001F9\n:0400000300001000E9\n:01000200AA53\n:00000001FF\n",
                 0x00,
                 {{2, 0xAA}},
                 2},
        LoadCase{"LastRecordNotHighest",
                 ":01300000AA25\n:01000500BB3F\n",
                 0x00,
                 {{0x3000, 0xAA}, {5, 0xBB}},
                 5},
        LoadCase{"BeyondImageDropped",
                 ":04FFFE0011223344\n",
                 0x00,
                 {{0xFFFE, 0x11}, {0xFFFF, 0x22}},
                 0xFFFE},
        LoadCase{"EmptyDataRecordCountsAsLast",
                 ":01000000AA55\n:00200000E0\n",
                 0x00,
                 {{0, 0xAA}},
                 0x2000},
        LoadCase{"BlankLinesSkipped", "\n:01000000AA55\n  \r\n", 0x00, {{0, 0xAA}}, 0},
        LoadCase{"LastLineWithoutLineEndUsed",
                 ":01000000AA55\n:01000100BB43",
                 0x00,
                 {{0, 0xAA}, {1, 0xBB}},
                 1},
        LoadCase{"CtrlZEndsTheText", ":01000000AA55\n\x1A:01000100BB43\n", 0x00, {{0, 0xAA}}, 0},
        LoadCase{"SixteenBytes",
                 ":10000000000102030405060708090A0B0C0D0E0F00\n",
                 0xFF,
                 {{0, 0x00},
                  {1, 0x01},
                  {2, 0x02},
                  {3, 0x03},
                  {4, 0x04},
                  {5, 0x05},
                  {6, 0x06},
                  {7, 0x07},
                  {8, 0x08},
                  {9, 0x09},
                  {10, 0x0A},
                  {11, 0x0B},
                  {12, 0x0C},
                  {13, 0x0D},
                  {14, 0x0E},
                  {15, 0x0F}},
                 0},
        LoadCase{"NoDataRecords", ":00000001FF\n", 0xFF, {}, std::nullopt}),
    test::CaseName{});

struct RefusedCase {
  const char* name;
  std::string file;
  std::string error;
};

class HexRefused : public ::testing::TestWithParam<RefusedCase> {};

// The message is compared whole, line number included.
TEST_P(HexRefused, NamesTheLineAndWhy) {
  EXPECT_EQ(LoadHexImage(GetParam().file, 0xFF).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HexRefused,
    ::testing::Values(
        RefusedCase{"NotHex", ":01000000AA55\n:0100G000AA55\n",
                    "line 2: not an Intel HEX record (count, address and type need 8 hex "
                    "digits)"},
        RefusedCase{"ShortHeader", ":010000\n",
                    "line 1: not an Intel HEX record (count, address and type need 8 hex "
                    "digits)"},
        RefusedCase{"DataShorterThanCount", "\n:03000000AABB\n",
                    "line 2: data record does not hold its 3 bytes in hex digits"},
        RefusedCase{"DataNotHex", ":02000000AAZZ00\n",
                    "line 1: data record does not hold its 2 bytes in hex digits"},
        RefusedCase{"LineTooLong", ":01000000AA55" + std::string(246, ' ') + "\n",
                    "line 1: longer than 258 characters"}),
    test::CaseName{});

// 13 characters plus 245 spaces make 258, and with the newline 259 = kMaxLineWithEnd: the longest
// line that is still accepted.
TEST(HexLoadLimits, LongestLineIsStillRead) {
  const std::string line = ":01000000AA55" + std::string(245, ' ') + "\n";
  ASSERT_EQ(line.size(), kMaxLineWithEnd);
  const HexImage image = LoadHexImage(line, 0x00);
  EXPECT_EQ(image.error, "");
  EXPECT_EQ(image.bytes[0], 0xAA);
}

}  // namespace
}  // namespace nvkit::rollgen
