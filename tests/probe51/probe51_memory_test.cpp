// The chunked reads and writes of every memory space, their refusals, and code flash: erase,
// programming only into erased bytes, and the flash timing model.
#include <chrono>
#include <numeric>

#include "probe51_fixture.h"

namespace nvkit::sim::testing {
namespace {

// Value spread over whole memory spaces before a transfer: any byte outside the transfer's range
// that no longer holds it was touched by the probe.
constexpr uint8_t kCanary = 0xC5;

// Byte i is seed + 13·i kept to 8 bits, so seed 0x21 gives 0x21, 0x2E, 0x3B and so on; since 13 is
// odd the values repeat only after 256 bytes, so a chunk landing at a shifted address shows up as
// a mismatch.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
  return bytes;
}

// The report counts show at most 56 data bytes per command report: 55 and 56 bytes take one
// report, 57 takes two, and 112 fills exactly two.
struct ChunkCase {
  size_t length;
  uint64_t reports;  // command reports the transfer takes
};

class Probe51Chunks : public Probe51Test, public ::testing::WithParamInterface<ChunkCase> {};

// A write and a read back of 55, 56, 57 and 112 bytes of xdata: the right number of chunks and
// nothing touched outside the range.
TEST_P(Probe51Chunks, XdataWriteAndReadBackTouchOnlyTheRange) {
  const ChunkCase& c = GetParam();
  constexpr uint16_t kAddress = 0x1F00;
  // Every xdata byte starts as the canary, so the scan after the read-back can spot a stray write
  // anywhere in xdata.
  Target().WithCore([](mcs51::Mcs51Core& core) { core.xdata.fill(kCanary); });
  const std::vector<uint8_t> data = Pattern(c.length, 0x21);
  // The counter is sampled before the write and compared right after it, so only the write's
  // reports are counted and not the read's.
  const uint64_t before = Client().ReportsSent();
  ASSERT_TRUE(Client().Write(code51::kWriteXdata, kAddress, data));
  EXPECT_EQ(Client().ReportsSent() - before, c.reports);
  std::vector<uint8_t> back(c.length);
  ASSERT_TRUE(Client().Read(code51::kReadXdata, kAddress, back));
  EXPECT_EQ(back, data);
  // Each address is checked: inside [0x1F00, 0x1F00 + length) it must hold the pattern, and
  // outside it the canary; with length 57 the last written byte is 0x1F38, and 0x1F39 must still
  // be 0xC5.
  Target().WithCore([&](const mcs51::Mcs51Core& core) {
    for (uint32_t address = 0; address < core.xdata.size(); ++address) {
      const bool inside = address >= kAddress && address < kAddress + c.length;
      const uint8_t expected = inside ? data[address - kAddress] : kCanary;
      ASSERT_EQ(core.xdata[address], expected) << "xdata 0x" << std::hex << address;
    }
  });
}

// 55 and 56 fit in one report, 57 is the first length that needs a second, and 112 is two full
// reports.
INSTANTIATE_TEST_SUITE_P(Lengths, Probe51Chunks,
                         ::testing::Values(ChunkCase{55, 1}, ChunkCase{56, 1}, ChunkCase{57, 2},
                                           ChunkCase{112, 2}));

TEST_F(Probe51Test, EverySpaceIsReadAndWrittenWhereItLies) {
  // SFR: B through direct addressing, PSW with the parity bit A gives it.
  const std::vector<uint8_t> b = {0x3C};
  // B is written by its SFR address, the same direct address the read below indexes at kB − 0x80.
  ASSERT_TRUE(Client().Write(code51::kWriteSfr, mcs51::kB, b));
  // A = 0x01 has one set bit, so the 8051 parity flag in PSW must read 1 in what the probe
  // returns.
  Target().WithCore([](mcs51::Mcs51Core& core) { core.SetA(0x01); });
  std::vector<uint8_t> sfrs(0x80);
  // One read covers the 128 SFR addresses 0x80–0xFF; index k holds address 0x80 + k.
  ASSERT_TRUE(Client().Read(code51::kReadSfr, 0x80, sfrs));
  EXPECT_EQ(sfrs[mcs51::kB - 0x80], 0x3C);
  EXPECT_EQ(sfrs[mcs51::kPSW - 0x80] & mcs51::kPswP, mcs51::kPswP);
  // 0x07 is the 8051 stack pointer after reset, so this register must read back untouched.
  EXPECT_EQ(sfrs[mcs51::kSP - 0x80], 0x07);

  // Data and idata: one space of 256 bytes.
  const std::vector<uint8_t> data = Pattern(0x100, 0x05);
  // 256 bytes from address 0 cover data (0x00–0x7F) and idata (0x80–0xFF) at once; the client has
  // to split them over several reports, since one report carries at most 56.
  ASSERT_TRUE(Client().Write(code51::kWriteData, 0x00, data));
  Target().WithCore([&](const mcs51::Mcs51Core& core) {
    // The core keeps one idata array for both, so the whole pattern must appear in it from index
    // 0.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), core.idata.begin()));
  });
  std::vector<uint8_t> back(0x100);
  ASSERT_TRUE(Client().Read(code51::kReadData, 0x00, back));
  EXPECT_EQ(back, data);

  // Code: what is in flash, 0xFF where erased.
  const std::vector<uint8_t> program = Pattern(40, 0x90);
  ASSERT_TRUE(Target().LoadFlash(0x0200, program));
  std::vector<uint8_t> code(60);
  // 60 bytes from 0x01F6: the 10 erased bytes before 0x0200, the 40 loaded ones, then 10 more that
  // are left unchecked.
  ASSERT_TRUE(Client().Read(code51::kReadCode, 0x01F6, code));
  EXPECT_TRUE(std::all_of(code.begin(), code.begin() + 10, [](uint8_t x) { return x == 0xFF; }));
  EXPECT_TRUE(std::equal(program.begin(), program.end(), code.begin() + 10));
}

// Raw fields of one transfer report; length is a byte, so lengths past the 56-byte limit, such as
// 57, can be sent.
struct RefusalCase {
  const char* name;
  uint16_t code;
  uint8_t length;
  uint16_t address;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class Probe51Refusals : public Probe51Test, public ::testing::WithParamInterface<RefusalCase> {};

// Transfers that leave their space are refused with 0x8F and change nothing.
TEST_P(Probe51Refusals, TransferOutsideItsSpaceIsRefused) {
  const RefusalCase& c = GetParam();
  Target().WithCore([](mcs51::Mcs51Core& core) {
    core.xdata.fill(kCanary);
    core.idata.fill(kCanary);
  });
  // Header layout: length, address high byte, address low byte, then a zero byte; the payload is
  // padded to 56 bytes of 0x11, so a write that got through would change memory.
  std::vector<uint8_t> fields = {c.length, static_cast<uint8_t>(c.address >> 8),
                                 static_cast<uint8_t>(c.address), 0};
  fields.resize(4 + 56, 0x11);
  // Sent as one raw report, so the out-of-range length and address reach the probe exactly as
  // given.
  ASSERT_TRUE(Client().Send(c.code, fields));
  const auto reply = Client().ReceiveOne(1000);
  ASSERT_TRUE(reply);
  // Byte 3 of the reply holds the status; 0x8F is the refusal.
  EXPECT_EQ((*reply)[3], 0x8F);
  // One reply per command: nothing else may follow the refusal.
  EXPECT_TRUE(Client().NoStrayReply());
  Target().WithCore([](const mcs51::Mcs51Core& core) {
    EXPECT_TRUE(
        std::all_of(core.xdata.begin(), core.xdata.end(), [](uint8_t x) { return x == kCanary; }));
    EXPECT_TRUE(
        std::all_of(core.idata.begin(), core.idata.end(), [](uint8_t x) { return x == kCanary; }));
  });
}

// Each case crosses an edge: 16 bytes at 0xF8 end at 0x107; 9 bytes at 0xF8 reach 0x100, one past
// data; 0x7E lies below the SFRs at 0x80; 8 bytes at 0x3FFC run past the 16 KiB code flash, which
// ends at 0x3FFF; 57 is one over the chunk limit; and a length of 0 is refused too.
INSTANTIATE_TEST_SUITE_P(
    Spaces, Probe51Refusals,
    ::testing::Values(RefusalCase{"read_data_past_0xFF", code51::kReadData, 16, 0xF8},
                      RefusalCase{"write_data_past_0xFF", code51::kWriteData, 9, 0xF8},
                      RefusalCase{"read_sfr_below_0x80", code51::kReadSfr, 4, 0x7E},
                      RefusalCase{"write_sfr_past_0xFF", code51::kWriteSfr, 2, 0xFF},
                      RefusalCase{"write_xdata_past_0xFFFF", code51::kWriteXdata, 20, 0xFFF0},
                      RefusalCase{"read_xdata_past_0xFFFF", code51::kReadXdata, 2, 0xFFFF},
                      RefusalCase{"read_code_past_flash", code51::kReadCode, 8, 0x3FFC},
                      RefusalCase{"read_57_bytes", code51::kReadXdata, 57, 0x0000},
                      RefusalCase{"write_57_bytes", code51::kWriteXdata, 57, 0x0000},
                      RefusalCase{"read_0_bytes", code51::kReadData, 0, 0x0010}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

TEST_F(Probe51Test, FlashIsProgrammedOnlyIntoErasedBytesAndErasedWhole) {
  const std::vector<uint8_t> image = Pattern(57, 0x40);
  // Header: 56 bytes at 0x0100 and the zero byte, followed by the first 56 pattern bytes.
  std::vector<uint8_t> fields = {56, 0x01, 0x00, 0};
  fields.insert(fields.end(), image.begin(), image.begin() + 56);
  // Command returns the status byte; 0x10 means accepted.
  ASSERT_EQ(Client().Command(code51::kProgramFlash, fields), 0x10);
  // The 57th byte goes to 0x0138 = 0x0100 + 56, in a second one-byte report.
  const std::vector<uint8_t> last = {1, 0x01, 0x38, 0, image[56]};
  ASSERT_EQ(Client().Command(code51::kProgramFlash, last), 0x10);
  std::vector<uint8_t> back(57);
  ASSERT_TRUE(Client().Read(code51::kReadCode, 0x0100, back));
  EXPECT_EQ(back, image);

  // Over bytes already programmed: refused, flash unchanged.
  const std::vector<uint8_t> again = {2, 0x01, 0x37, 0, 0x00, 0x00};
  EXPECT_EQ(Client().Command(code51::kProgramFlash, again), 0x80);
  // Past the end of the 16 KiB flash: refused.
  const std::vector<uint8_t> outside = {4, 0x3F, 0xFE, 0, 1, 2, 3, 4};
  EXPECT_EQ(Client().Command(code51::kProgramFlash, outside), 0x80);
  ASSERT_TRUE(Client().Read(code51::kReadCode, 0x0100, back));
  EXPECT_EQ(back, image);

  // Order matters here. The first pass programs `last` over a programmed byte and expects 0x80.
  // kEraseChip then blanks the flash, so the second pass's program succeeds with 0x10 before
  // kEraseWithCalibration erases it. Each erase is checked over all 0x4000 bytes.
  for (uint16_t erase : {code51::kEraseChip, code51::kEraseWithCalibration}) {
    ASSERT_EQ(Client().Command(code51::kProgramFlash, last),
              erase == code51::kEraseChip ? 0x80 : 0x10);
    ASSERT_EQ(Client().Command(erase), 0x10);
    std::vector<uint8_t> flash(0x4000);
    ASSERT_TRUE(Client().Read(code51::kReadCode, 0x0000, flash));
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t x) { return x == 0xFF; }));
  }
}

// Fixture whose chip has a flash timing model: 80 ms per chip erase and 1 ms per programmed byte.
class TimedFlash : public Probe51Test {
 protected:
  static Probe51Setup ChipSetup() {
    Probe51Setup setup;
    setup.target.flashTiming.chipErase = std::chrono::milliseconds(80);
    setup.target.flashTiming.byteProgram = std::chrono::microseconds(1000);
    return setup;
  }
  TimedFlash() : Probe51Test(ChipSetup()) {}
};

// The timing model makes erase and programming take at least their time (only the lower bound
// is certain on a loaded machine).
TEST_F(TimedFlash, EraseAndProgramTakeTheirTime) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  ASSERT_EQ(Client().Command(code51::kEraseChip), 0x10);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80));
  // 50 bytes at 0x0000, into flash the erase has just blanked, so the program is accepted.
  std::vector<uint8_t> fields = {50, 0x00, 0x00, 0};
  fields.resize(4 + 50, 0x12);
  start = Clock::now();
  ASSERT_EQ(Client().Command(code51::kProgramFlash, fields), 0x10);
  // 50 bytes at 1000 µs each give the 50 ms lower bound.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace nvkit::sim::testing
