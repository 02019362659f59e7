// The adapter object's exchange rules against a port that answers each request through a
// responder: chunking, ending statuses, skipped replies, the connect payload, the breakpoint
// limit and the adapter information.
#include "link/adapter_link51.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace nvkit::nvprobe51 {
namespace {

constexpr uint32_t kTimedOut = 0xFFFE;

// Fake port that records each request and queues the responder's replies. ReportIn hands the
// queued replies back one per call, in order. The busy flag must be claimed before every ReportOut
// and released before the port is destroyed.
class ResponderPort final : public nvprobe::AdapterPort {
 public:
  using Responder = std::function<std::vector<Report51>(const Report51& request)>;
  explicit ResponderPort(Responder responder) : responder_(std::move(responder)) {}
  // Checks only the busy flag, so a link that returns without calling ReleaseBusy fails the test
  // here; queued replies left unread are not checked.
  ~ResponderPort() override { EXPECT_FALSE(busy_) << "busy flag left set"; }

  bool Open(uint16_t) override { return true; }
  void Close() override {}
  // Copies at most kReportSize bytes into the recorded request and reports kReportSize + 1 sent
  // whatever the length. The responder's replies queue up before any reply is read, so a test can
  // put foreign or refusing replies ahead of the matching one.
  uint32_t ReportOut(const uint8_t* report, uint32_t length) override {
    EXPECT_TRUE(busy_) << "a request went out without the busy flag";
    Report51 request{};
    std::copy_n(report, std::min<uint32_t>(length, kReportSize), request.begin());
    requests.push_back(request);
    for (const Report51& reply : responder_(request)) pending_.push_back(reply);
    return kReportSize + 1;
  }
  // Counts every call, timed-out ones and the tests' own drains included, and returns the asked
  // length rather than the bytes copied.
  uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t) override {
    ++reads;
    // Returns kTimedOut when nothing is queued; the foreign-reply test's drain loop stops on this
    // value.
    if (pending_.empty()) return kTimedOut;
    std::copy_n(pending_.front().begin(), std::min<uint32_t>(length, kReportSize), buffer);
    pending_.pop_front();
    return length;
  }
  bool ClaimBusy(uint32_t) override {
    // Fails on a nested claim, a second ClaimBusy before ReleaseBusy; otherwise the claim is
    // always granted.
    EXPECT_FALSE(busy_);
    busy_ = true;
    return true;
  }
  void ReleaseBusy() override { busy_ = false; }

  // Every request in send order, copied to full report size, so tests can check header, address,
  // length and data bytes.
  std::vector<Report51> requests;
  int reads = 0;

 private:
  Responder responder_;
  std::deque<Report51> pending_;
  bool busy_ = false;
};

// Echoes bytes 0 to 2 of the request so the reply matches it, and puts the status in byte 3; every
// other byte is zero. Tests change byte 2 to make a reply that does not match.
Report51 ReplyTo(const Report51& request, uint8_t status) {
  Report51 reply{};
  reply[0] = request[0];
  reply[1] = request[1];
  reply[2] = request[2];
  reply[3] = status;
  return reply;
}

// A memory that answers reads with its bytes and takes writes.
std::vector<Report51> MemoryResponder(const Report51& request, std::vector<uint8_t>& memory) {
  Report51 reply = ReplyTo(request, kStatusOk);
  // Length is byte 4 and the address is big-endian in bytes 5 and 6; data starts at byte 8 in both
  // directions. For example, a 5-byte write at 0x40 copies request bytes 8 to 12 into memory 0x40
  // to 0x44.
  const uint32_t length = request[4];
  const uint32_t address = BigEndian16(&request[5]);
  for (uint32_t i = 0; i < length; ++i) {
    // Serves a read only when byte 3 is zero and bit 0 of byte 2 is set; a clear bit 0 makes the
    // request a write.
    if (request[3] == 0x00 && (request[2] & 1) == 1) reply[8 + i] = memory[address + i];
    if ((request[2] & 1) == 0) memory[address + i] = request[8 + i];
  }
  return {reply};
}

struct ChunkCase {
  uint32_t length;
  std::vector<std::pair<uint16_t, uint8_t>> chunks;  // address and length of each exchange
};

class Chunks51 : public ::testing::TestWithParam<ChunkCase> {};

// Memory holds each address's low byte, so a chunk read from the wrong address shows up in the
// final comparison.
TEST_P(Chunks51, TransfersAreCutInto56ByteChunks) {
  const ChunkCase& c = GetParam();
  std::vector<uint8_t> memory(0x400);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i);
  ResponderPort port([&](const Report51& r) { return MemoryResponder(r, memory); });
  CAdapterLink link(port);
  std::vector<uint8_t> read(c.length, 0);
  ASSERT_EQ(link.ReadBlock(0x100, read.data(), c.length, command51::kReadXdata), 0);
  ASSERT_EQ(port.requests.size(), c.chunks.size());
  for (size_t i = 0; i < c.chunks.size(); ++i) {
    EXPECT_EQ(BigEndian16(&port.requests[i][5]), c.chunks[i].first);
    EXPECT_EQ(port.requests[i][4], c.chunks[i].second);
    // Every chunk of one ReadBlock carries the same header word; only the address and length
    // change between chunks.
    EXPECT_EQ(BigEndian16(&port.requests[i][2]), 0xC500);
  }
  EXPECT_EQ(read, std::vector<uint8_t>(memory.begin() + 0x100, memory.begin() + 0x100 + c.length));
}

// 57 bytes give a full chunk and then 1 byte at 0x100 + 56 = 0x138; 112 gives exactly two chunks
// with no empty third; 0 sends nothing.
INSTANTIATE_TEST_SUITE_P(Lengths, Chunks51,
                         ::testing::Values(ChunkCase{0, {}}, ChunkCase{56, {{0x100, 56}}},
                                           ChunkCase{57, {{0x100, 56}, {0x138, 1}}},
                                           ChunkCase{112, {{0x100, 56}, {0x138, 56}}}));

TEST(Link51, WritesCarryTheirDataBehindTheHeader) {
  std::vector<uint8_t> memory(0x200, 0);
  ResponderPort port([&](const Report51& r) { return MemoryResponder(r, memory); });
  CAdapterLink link(port);
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  ASSERT_EQ(link.WriteBlock(0x0040, bytes.data(), 5, command51::kWriteData), 0);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0x40, memory.begin() + 0x45), bytes);
  // Byte 7 of the write header stays zero; the data begins at byte 8.
  EXPECT_EQ(port.requests[0][7], 0);
}

// The refusal is the first queued reply. ReadBlock returns 1 after a single ReportIn and never
// reaches the OK reply behind it.
TEST(Link51, AMemoryRefusalFailsAtOnce) {
  ResponderPort port([](const Report51& r) {
    return std::vector<Report51>{ReplyTo(r, kStatusMemoryRefused), ReplyTo(r, kStatusOk)};
  });
  CAdapterLink link(port);
  uint8_t byte = 0;
  EXPECT_EQ(link.ReadBlock(0x10, &byte, 1, command51::kReadData), 1);
  EXPECT_EQ(port.reads, 1);
  // The unread success report is the port's; drain it for the destructor's check.
  EXPECT_EQ(port.ReportIn(&byte, 1, 0), 1u);
}

// Each foreign reply differs from the request in byte 2. With 499 of them the matching reply is
// the 500th read and the command succeeds. With 500 it would be the 501st read, so the link gives
// up first.
TEST(Link51, ForeignRepliesAreSkippedUpTo500) {
  for (const int foreign : {499, 500}) {
    ResponderPort port([foreign](const Report51& r) {
      Report51 other = ReplyTo(r, kStatusOk);
      other[2] = 0x99;
      std::vector<Report51> replies(static_cast<size_t>(foreign), other);
      replies.push_back(ReplyTo(r, kStatusOk));
      return replies;
    });
    CAdapterLink link(port);
    EXPECT_EQ(link.SendCommand(command51::kRun), foreign < 500) << foreign;
    uint8_t scratch[64];
    // Empties the queue before the port is destroyed, so the next iteration starts with a fresh
    // port and nothing is left over.
    while (port.ReportIn(scratch, 64, 0) != kTimedOut) {
    }
  }
}

// digits is the length of the hex text; sent is SendConnect's expected result and whether a
// request went out; withPayload tells whether byte 4 carries the decoded byte.
struct PayloadCase {
  size_t digits;
  bool sent;
  bool withPayload;
};

class ConnectPayload51 : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(ConnectPayload51, EvenHexTextsGoBehindTheCode) {
  const PayloadCase& c = GetParam();
  ResponderPort port([](const Report51& r) { return std::vector<Report51>{ReplyTo(r, 0x10)}; });
  CAdapterLink link(port);
  std::string text;
  // Builds "aBaB..." so every decoded pair is 0xAB and the mixed case is parsed too; with 2 digits
  // the text is "aB".
  for (size_t i = 0; i < c.digits; ++i) text += "aB"[i % 2];
  EXPECT_EQ(link.SendConnect(text), c.sent);
  ASSERT_EQ(port.requests.size(), c.sent ? 1u : 0u);
  if (!c.sent) return;
  EXPECT_EQ(port.requests[0][4], c.withPayload ? 0xAB : 0x00);
}

// An empty text and a single digit still send the code without data. Seven digits send nothing at
// all. 2 and 120 digits carry the data, while 122 digits send the code without it.
INSTANTIATE_TEST_SUITE_P(Lengths, ConnectPayload51,
                         ::testing::Values(PayloadCase{0, true, false}, PayloadCase{1, true, false},
                                           PayloadCase{2, true, true}, PayloadCase{7, false, false},
                                           PayloadCase{120, true, true},
                                           PayloadCase{122, true, false}));

// The refusal's byte 4 becomes BreakpointLimit. The address 0x0123 goes big-endian into bytes 4
// and 5, not the 5 and 6 used by memory requests.
TEST(Link51, ARefusedBreakpointLeavesTheLimit) {
  ResponderPort port([](const Report51& r) {
    Report51 refusal = ReplyTo(r, kStatusFailed);
    refusal[4] = 2;
    return std::vector<Report51>{refusal};
  });
  CAdapterLink link(port);
  EXPECT_FALSE(link.SendParamCommand(command51::kSetBreakpoint, 0x0123));
  EXPECT_EQ(link.BreakpointLimit(), 2u);
  EXPECT_EQ(port.requests[0][4], 0x01);
  EXPECT_EQ(port.requests[0][5], 0x23);
}

TEST(Link51, AdapterInformationWithAZeroCustomerCode) {
  ResponderPort port([](const Report51&) {
    // Byte 0 and bytes 2 to 3 match the request's header. Firmware major and minor sit at bytes 5
    // and 6, the chip id big-endian at bytes 10 and 11, and the hardware version at byte 32.
    Report51 reply{0xDE, 0xCE, 0xF0, 0x10, 0x00, 0x03, 0x07};
    reply[8] = 0x00;
    reply[9] = 0x00;
    reply[10] = 0x51;
    reply[11] = 0x20;
    reply[32] = 4;
    return std::vector<Report51>{reply};
  });
  CAdapterLink link(port);
  ASSERT_TRUE(link.QueryAdapterInfo());
  // A customer code of zeros becomes 32 '0' characters, not an empty text.
  EXPECT_EQ(link.Info().customerCode, std::string(32, '0'));
  EXPECT_EQ(link.Info().chipId, 0x5120u);
  EXPECT_EQ(link.Info().firmwareMajor, 3);
  EXPECT_EQ(link.Info().firmwareMinor, 7);
  EXPECT_EQ(link.Info().hardwareVersion, 4);
  EXPECT_EQ(port.requests[0][0], 0xDE);
  EXPECT_EQ(BigEndian16(&port.requests[0][2]), 0xF000);
}

TEST(Link51, AWrongAdapterInformationReplyFails) {
  // Only bytes 0 and 1 are set, so the reply's other header bytes do not match and
  // QueryAdapterInfo fails.
  ResponderPort port([](const Report51&) { return std::vector<Report51>{Report51{0xDE, 0xCE}}; });
  CAdapterLink link(port);
  EXPECT_FALSE(link.QueryAdapterInfo());
}

// WritePcOnly sends 2 bytes to address 0x0100 with the PC big-endian. The full block is 31 bytes:
// the PC's low 16 bits (0xABCD of 0xFF00ABCD), 4 special bytes, DPTR low and high, 8 extra bytes
// and then 15 registers.
TEST(Link51, TheRegisterBlockInItsTwoForms) {
  ResponderPort port([](const Report51& r) { return std::vector<Report51>{ReplyTo(r, 0x10)}; });
  CAdapterLink link(port);
  ASSERT_TRUE(link.WritePcOnly(0x1234));
  RegisterImage51 image;
  image.pc = 0xFF00ABCD;
  image.special = {1, 2, 3, 4};
  image.dptrLow = 5;
  image.dptrHigh = 6;
  for (uint8_t i = 0; i < 8; ++i) image.extra[i] = static_cast<uint8_t>(0x10 + i);
  for (uint8_t i = 0; i < 16; ++i) image.registers[i] = static_cast<uint8_t>(0x20 + i);
  ASSERT_TRUE(link.WriteRegisterBlock(image));
  ASSERT_EQ(port.requests.size(), 2u);
  EXPECT_EQ(BigEndian16(&port.requests[0][2]), 0xC200);
  EXPECT_EQ(port.requests[0][4], 2);
  EXPECT_EQ(BigEndian16(&port.requests[0][5]), 0x0100);
  EXPECT_EQ(port.requests[0][8], 0x12);
  EXPECT_EQ(port.requests[0][9], 0x34);
  const Report51& block = port.requests[1];
  EXPECT_EQ(block[4], 31);
  const std::vector<uint8_t> expected = {0xAB, 0xCD, 1,    2,    3,    4,    5,    6,
                                         0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.begin() + 24), expected);
  // Registers 0 to 14 fill bytes 24 to 38, so 0x20 to 0x2E are sent; the sixteenth register (0x2F)
  // is left out and byte 39 stays zero.
  EXPECT_EQ(block[24], 0x20);
  EXPECT_EQ(block[38], 0x2E);
  EXPECT_EQ(block[39], 0x00);
}

}  // namespace
}  // namespace nvkit::nvprobe51
