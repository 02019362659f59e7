/*
 * Feeds ReadIntelHex text built by Record and checks where data lands: under linear (type 04) and
 * segment (type 02) bases, with adjacent records merged, offsets wrapping inside a segment, and
 * CRLF, lowercase, blank lines and text after the end record tolerated. A parameterised suite
 * checks that malformed records, overlaps and addresses past 32 bits are refused with a message
 * naming the line and reason.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "image/image.h"

namespace nvkit::image {
namespace {

// One record with a correct checksum.
std::string Record(uint8_t type, uint16_t offset, std::vector<uint8_t> data) {
  std::string line = fmt::format(":{:02X}{:04X}{:02X}", data.size(), offset, type);
  // The checksum is the two's complement of the byte sum of length, both offset bytes, type and
  // data: for Record(0, 0, {1}) the sum is 2, giving :0100000001FE.
  unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  for (uint8_t b : data) {
    line += fmt::format("{:02X}", b);
    sum += b;
  }
  return line + fmt::format("{:02X}\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

// End-of-file record: no data, type 01, checksum 0x100 - 1 = FF.
const std::string kEnd = ":00000001FF\n";

TEST(IntelHexReader, PlacesDataByLinearAndSegmentBasesAndMergesNeighbours) {
  // Bytes at 0..3 and 4..5 merge into one segment; base 0x2000 << 16 puts 0xAA at 0x20000010; the
  // segment base 0x1000 * 16 then replaces it, putting 0xBB at 0x10002; type 05 adds no bytes.
  // Segments come back sorted by address, 8 bytes in all.
  const std::string text = Record(0, 0x0000, {1, 2, 3, 4}) + Record(0, 0x0004, {5, 6}) +
                           Record(4, 0, {0x20, 0x00}) + Record(0, 0x0010, {0xAA}) +
                           Record(2, 0, {0x10, 0x00}) + Record(0, 0x0002, {0xBB}) +
                           Record(5, 0, {0, 0, 0, 0x41}) + kEnd;
  ReadResult result = ReadIntelHex(text);
  ASSERT_TRUE(result) << result.error;
  const auto& segments = result.image->segments;
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].address, 0x00000000u);
  EXPECT_EQ(segments[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(segments[1].address, 0x00010002u);
  EXPECT_EQ(segments[1].bytes, (std::vector<uint8_t>{0xBB}));
  EXPECT_EQ(segments[2].address, 0x20000010u);
  EXPECT_EQ(segments[2].bytes, (std::vector<uint8_t>{0xAA}));
  EXPECT_EQ(result.image->TotalBytes(), 8u);
}

TEST(IntelHexReader, AcceptsCrLfLowercaseAndBlankLinesAndIgnoresTextAfterTheEnd) {
  std::string record = Record(0, 0x0100, {0xab, 0xcd});
  for (char& c : record) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Puts a carriage return before the record's trailing newline so that line ends in CRLF.
  record.insert(record.size() - 1, "\r");
  ReadResult result = ReadIntelHex("\n" + record + "\r\n" + kEnd + "garbage after the end\n");
  ASSERT_TRUE(result) << result.error;
  ASSERT_EQ(result.image->segments.size(), 1u);
  EXPECT_EQ(result.image->segments[0].address, 0x100u);
  EXPECT_EQ(result.image->segments[0].bytes, (std::vector<uint8_t>{0xAB, 0xCD}));
}

// Under a segment base the offset wraps within the 64 KiB segment; under a linear base the
// record simply continues into the next 64 KiB.
TEST(IntelHexReader, SegmentAddressesWrapWithinTheirSegmentLinearOnesDoNot) {
  const std::vector<uint8_t> data{1, 2, 3, 4};
  // 1 and 2 land at 0x1FFFE and 0x1FFFF, then 3 and 4 wrap to offsets 0 and 1, that is 0x10000,
  // giving two segments listed lowest address first.
  ReadResult segment = ReadIntelHex(Record(2, 0, {0x10, 0x00}) + Record(0, 0xFFFE, data) + kEnd);
  ASSERT_TRUE(segment) << segment.error;
  ASSERT_EQ(segment.image->segments.size(), 2u);
  EXPECT_EQ(segment.image->segments[0].address, 0x10000u);
  EXPECT_EQ(segment.image->segments[0].bytes, (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(segment.image->segments[1].address, 0x1FFFEu);
  EXPECT_EQ(segment.image->segments[1].bytes, (std::vector<uint8_t>{1, 2}));

  // Base 0x0001 << 16 plus 0xFFFE gives 0x1FFFE, and all four bytes stay in one run up to 0x20001.
  ReadResult linear = ReadIntelHex(Record(4, 0, {0x00, 0x01}) + Record(0, 0xFFFE, data) + kEnd);
  ASSERT_TRUE(linear) << linear.error;
  ASSERT_EQ(linear.image->segments.size(), 1u);
  EXPECT_EQ(linear.image->segments[0].address, 0x1FFFEu);
  EXPECT_EQ(linear.image->segments[0].bytes, data);
}

struct BadHexCase {
  const char* name;
  std::string text;
  const char* expectedError;
};

void PrintTo(const BadHexCase& c, std::ostream* out) {
  *out << c.name;
}

class IntelHexReaderErrors : public ::testing::TestWithParam<BadHexCase> {};

TEST_P(IntelHexReaderErrors, RefusesWithTheLineAndReason) {
  ReadResult result = ReadIntelHex(GetParam().text);
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find(GetParam().expectedError), std::string::npos) << result.error;
}

// BadChecksum's second line sums to 4, so FC would match, not FF; LengthMismatch claims 2 data
// bytes but carries 1; WrappedOntoItself writes 9 at 0x10000, then its 2 wraps onto that byte;
// PastAddressSpace starts at 0xFFFF0000 + 0xFFFF with 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntelHexReaderErrors,
    ::testing::Values(
        BadHexCase{"BadChecksum", Record(0, 0, {1}) + ":0100010002FF\n" + kEnd,
                   "line 2: checksum mismatch"},
        BadHexCase{"NoColon", "0100000001FE\n" + kEnd, "line 1: line does not start with ':'"},
        BadHexCase{"BadDigit", ":01000000G1FE\n" + kEnd, "line 1: 'G' is not a hex digit"},
        BadHexCase{"LengthMismatch", ":0200000001FD\n" + kEnd, "line 1: record length byte"},
        BadHexCase{"Truncated", Record(0, 0, {1, 2}), "no end-of-file record"},
        BadHexCase{"Overlap", Record(0, 0, {1, 2, 3, 4}) + Record(0, 2, {9}) + kEnd,
                   "data at 0x00000002 overlaps"},
        BadHexCase{"EndRecordWithData", Record(0, 0, {1}) + Record(1, 0, {0x12}),
                   "line 2: record type 01 needs 0 data bytes, has 1"},
        BadHexCase{
            "WrappedOntoItself",
            Record(2, 0, {0x10, 0x00}) + Record(0, 0x0000, {9}) + Record(0, 0xFFFF, {1, 2}) + kEnd,
            "data at 0x00010000 overlaps"},
        BadHexCase{"UnknownType", Record(7, 0, {}) + kEnd, "line 1: unknown record type 07"},
        BadHexCase{"ShortLinearBase", Record(4, 0, {1}) + kEnd,
                   "line 1: record type 04 needs 2 data bytes"},
        BadHexCase{"PastAddressSpace",
                   Record(4, 0, {0xFF, 0xFF}) + Record(0, 0xFFFF, {1, 2}) + kEnd,
                   "line 2: 2 bytes at 0xFFFFFFFF run past"}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace nvkit::image
