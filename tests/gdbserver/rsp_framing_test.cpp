// The packet decoder against streams a client (or line noise) may send: whole and split packets,
// acknowledgements, interrupts, broken checksums, packets beyond the limit, junk between them.
#include "gdbserver/rsp_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nvkit::host::gdb {
namespace {

using Kind = RspEvent::Kind;

// One stream fed to a fresh decoder, and the events it must give in order; name also becomes the
// test name.
struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<RspEvent> events;
};

// Lets gtest print a failing parameter as its name instead of the struct's raw bytes.
void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

RspEvent Packet(std::string payload) {
  return {Kind::kPacket, std::move(payload)};
}
RspEvent Event(Kind kind) {
  return {kind, {}};
}

// Payload limit for every decoder here: the 16-character AtTheLimit payload passes, the
// 17-character one in OverlongThenGood gives kOverlong.
constexpr std::size_t kLimit = 16;

class DecoderStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecoderStreams, GiveTheseEventsFedWholeAndByteByByte) {
  const StreamCase& c = GetParam();
  RspDecoder whole(kLimit);
  std::vector<RspEvent> events;
  whole.Feed(c.stream, events);
  EXPECT_EQ(events, c.events);

  RspDecoder bytewise(kLimit);
  std::vector<RspEvent> split;
  // Feeding one byte per call checks that the decoder keeps its state between Feed calls; Feed
  // appends, so split gathers the events of every call.
  for (char byte : c.stream) bytewise.Feed(std::string_view(&byte, 1), split);
  EXPECT_EQ(split, c.events);
}

// Checksums are the payload bytes summed modulo 256 as two hex digits of either case: 'g' is 0x67,
// so $g#67 is whole, while $g#68 gives kBadChecksum and the next '$' decodes normally. A '$'
// inside a packet starts a new one, 0x03 inside a packet is data, and that literal is split before
// the digits 22 so they do not join the \x03 escape.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecoderStreams,
    ::testing::Values(
        StreamCase{"Query", "$qSupported#37", {Packet("qSupported")}},
        StreamCase{"UpperCaseChecksum", "$m0,4#FD", {Packet("m0,4")}},
        StreamCase{"EmptyPacket", "$#00", {Packet("")}},
        StreamCase{"AckNackInterrupt",
                   std::string("+-\x03", 3),
                   {Event(Kind::kAck), Event(Kind::kNack), Event(Kind::kInterrupt)}},
        StreamCase{"BadChecksum", "$g#68$g#67", {Event(Kind::kBadChecksum), Packet("g")}},
        StreamCase{"ChecksumNotHex", "$g#zz", {Event(Kind::kBadChecksum)}},
        StreamCase{"JunkBetweenPackets", "xyz\n$?#3f\r\n", {Packet("?")}},
        StreamCase{"RestartInsidePacket", "$m0,$?#3f", {Packet("?")}},
        StreamCase{"InterruptByteInsidePacketIsData",
                   std::string("$X0,1:\x03#", 8) + "22",
                   {Packet(std::string("X0,1:\x03", 6))}},
        StreamCase{"AtTheLimit", "$0123456789abcdef#62", {Packet("0123456789abcdef")}},
        StreamCase{"OverlongThenGood",
                   "$0123456789abcdefg#1f$g#67",
                   {Event(Kind::kOverlong), Packet("g")}},
        StreamCase{"UnfinishedPacketGivesNothing", "$qSupported", {}}),
    [](const ::testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

TEST(RspFraming, FramedPacketsDecodeToTheirPayload) {
  for (const std::string payload : {"OK", "", "T05thread:1;", "E01"}) {
    RspDecoder decoder(kLimit);
    std::vector<RspEvent> events;
    // Framing and then decoding must give back the same payload, the empty one included.
    decoder.Feed(FramePacket(payload), events);
    ASSERT_EQ(events.size(), 1u) << payload;
    EXPECT_EQ(events[0], Packet(payload));
  }
  // 'O' (0x4f) plus 'K' (0x4b) is 0x9a, written in lower case.
  EXPECT_EQ(FramePacket("OK"), "$OK#9a");
}

TEST(RspFraming, BinaryEscapingRoundTripsEveryByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string escaped = EscapeBinary(all);
  EXPECT_EQ(escaped.find_first_of("#$*"), std::string::npos);
  // Each escaped byte becomes two, so exactly four of the 256 byte values are escaped.
  EXPECT_EQ(escaped.size(), all.size() + 4);
  EXPECT_EQ(UnescapeBinary(escaped), all);
  EXPECT_EQ(UnescapeBinary("ab}"), std::nullopt) << "data ending inside an escape";
}

struct HexCase {
  const char* text;
  std::optional<uint32_t> value;
};

TEST(RspFraming, HexNumbersFitThirtyTwoBits) {
  // Leading zeros beyond eight digits are allowed while the value fits, so "0000000012" is 0x12;
  // "100000000" is 2^32 and overflows, and empty, non-hex or signed text gives nothing.
  const HexCase cases[] = {{"0", 0u},         {"20000000", 0x20000000u},
                           {"FFffFFff", ~0u}, {"0000000012", 0x12u},
                           {"100000000", {}}, {"", {}},
                           {"12g", {}},       {"-1", {}}};
  for (const HexCase& c : cases) EXPECT_EQ(ParseHex32(c.text), c.value) << c.text;
}

TEST(RspFraming, HexBytesRoundTripAndRejectOddOrForeignText) {
  // ToHex writes lower case; FromHex takes either case but rejects an odd digit count or a non-hex
  // digit.
  EXPECT_EQ(ToHex(std::string("\x00\x7f\xff", 3)), "007fff");
  EXPECT_EQ(FromHex("007fFF"), std::string("\x00\x7f\xff", 3));
  EXPECT_EQ(FromHex("abc"), std::nullopt);
  EXPECT_EQ(FromHex("zz"), std::nullopt);
}

}  // namespace
}  // namespace nvkit::host::gdb
