// Every memory space read and written through AG_MemAcc, across chunk and piece edges, checked
// behind the adapter against the chip's whole memory filled with a canary.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "driver51_on_simulator.h"
#include "run/run_entry51.h"
#include "target/access_entry51.h"

namespace nvkit::nvprobe51::testing {
namespace {

// The canary fills the memories, so any byte that an access touches by mistake no longer matches
// its snapshot.
constexpr uint8_t kCanary = 0xA5;
using Core = sim::mcs51::Mcs51Core;

// This selects which of the core's arrays Snapshot() copies.
enum class Memory { kCode, kXdata, kIdata, kSfr };

struct SpaceCase {
  const char* name;
  // The high byte selects the space: 0x01000123 is xdata offset 0x123, and 0xF3000080 is idata
  // offset 0x80.
  uint32_t address;  // the driver's address
  uint32_t length;
  Memory memory;
  uint32_t offset;  // where the bytes land in that memory
  // When this is false, expected stays equal to the snapshot taken before the write.
  bool written;     // writes reach the chip (code and pdata are accepted and dropped)
};

void PrintTo(const SpaceCase& c, std::ostream* out) {
  *out << c.name;
}

// It copies the whole array, so a comparison also catches stray writes far from the accessed
// bytes.
std::vector<uint8_t> Snapshot(Core& core, Memory memory) {
  switch (memory) {
    case Memory::kCode:
      return {core.code.begin(), core.code.end()};
    case Memory::kXdata:
      return {core.xdata.begin(), core.xdata.end()};
    case Memory::kIdata:
      return {core.idata.begin(), core.idata.end()};
    case Memory::kSfr:
      return {core.sfr.begin(), core.sfr.end()};
  }
  // This is reached only for a value outside the four enumerators.
  return {};
}

std::vector<uint8_t> Pattern(uint32_t length) {
  std::vector<uint8_t> bytes(length);
  // The bytes are (i * 7 + 3) modulo 256: 3, 10, 17, and so on.
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

class Spaces51 : public ::testing::TestWithParam<SpaceCase> {
 protected:
  // Only code, xdata and idata from 0x20 up are filled; the SFRs keep their own values.
  void SetUp() override {
    ASSERT_EQ(sim_.Connect(), 0);
    sim_.WithCore([](Core& core) {
      core.code.fill(kCanary);
      core.xdata.fill(kCanary);
      // The bank registers and SP stay as the chip has them; the rest of data and idata gets
      // the canary.
      std::fill(core.idata.begin() + 0x20, core.idata.end(), kCanary);
    });
  }
  Driver51OnSimulator sim_;
};

TEST_P(Spaces51, WriteThenReadAcrossChunkEdgesLeavesTheRestAlone) {
  const SpaceCase& c = GetParam();
  // The memory is captured before the write, so expected differs from it only where the write
  // should land.
  const std::vector<uint8_t> before =
      sim_.WithCore([&](Core& core) { return Snapshot(core, c.memory); });
  const std::vector<uint8_t> bytes = Pattern(c.length);
  const Access51 write = Write51(sim_.Driver(), c.address, bytes);
  ASSERT_EQ(write.result, static_cast<uint32_t>(AG_MEM_OK));
  // The range record's result word is 0 on success (FailedChunk51 shows what it holds after a
  // failure).
  EXPECT_EQ(write.range.result, 0u);
  std::vector<uint8_t> expected = before;
  // The offset plus the length must stay inside the selected memory.
  if (c.written) std::copy(bytes.begin(), bytes.end(), expected.begin() + c.offset);
  EXPECT_EQ(sim_.WithCore([&](Core& core) { return Snapshot(core, c.memory); }), expected);

  const Access51 read = Read51(sim_.Driver(), c.address, c.length);
  ASSERT_EQ(read.result, static_cast<uint32_t>(AG_MEM_OK));
  // For spaces that are not written, the read must return the untouched contents, such as the
  // canary, and not the pattern.
  EXPECT_EQ(read.bytes, std::vector<uint8_t>(expected.begin() + c.offset,
                                             expected.begin() + c.offset + c.length));
  EXPECT_FALSE(sim_.Driver().Fatal());
}

// Chunks are 56 bytes: 300 = 5 * 56 + 20, and 57 = 56 + 1. XdataTwoChunks ends exactly at 0xFF90 +
// 112 = 0x10000, the top of xdata. 0x2000 bytes need more than one piece.
INSTANTIATE_TEST_SUITE_P(
    Tables, Spaces51,
    ::testing::Values(
        // 300 bytes: six chunks, the last of 20 bytes.
        SpaceCase{"XdataSixChunks", 0x01000123, 300, Memory::kXdata, 0x123, true},
        // 8 KiB: more than one piece; pieces end on chunk boundaries.
        SpaceCase{"XdataPieces", 0x01000200, 0x2000, Memory::kXdata, 0x200, true},
        SpaceCase{"XdataOneChunk", 0x01000000, 56, Memory::kXdata, 0, true},
        SpaceCase{"XdataChunkAndOne", 0x01000F00, 57, Memory::kXdata, 0xF00, true},
        SpaceCase{"XdataTwoChunks", 0x0100FF90, 112, Memory::kXdata, 0xFF90, true},
        SpaceCase{"DataAboveTheBanks", 0xF0000030, 0x50, Memory::kIdata, 0x30, true},
        SpaceCase{"IdataUpperHalf", 0xF3000080, 0x80, Memory::kIdata, 0x80, true},
        SpaceCase{"CodeIsNotWritten", 0xFF000100, 120, Memory::kCode, 0x100, false},
        SpaceCase{"CodeBankZeroTop", 0x00000200, 60, Memory::kCode, 0x200, false},
        SpaceCase{"PdataIsNotWritten", 0xFE000040, 20, Memory::kXdata, 0x40, false}),
    [](const ::testing::TestParamInfo<SpaceCase>& test) { return test.param.name; });

// idata byte n holds n. Only 0xF8 to 0xFF come from the chip; the eight bytes past offset 0xFF
// come back as 0xEE instead of wrapping round to idata 0x00.
TEST(Memory51, ByteSpacePiecesStopAtOffset0xFF) {
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  sim.WithCore([](Core& core) { std::iota(core.idata.begin(), core.idata.end(), uint8_t{0}); });
  const Access51 read = Read51(sim.Driver(), 0xF30000F8, 16);
  ASSERT_EQ(read.result, static_cast<uint32_t>(AG_MEM_OK));
  const std::vector<uint8_t> expected = {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
                                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(read.bytes, expected);
}

TEST(Memory51, SfrWritesReachTheChipAndReadBack) {
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  // A data-space address at 0x90 reaches the chip's direct register 0x90, and 0xF0 reaches B, as
  // the checks below show.
  ASSERT_EQ(Write51(sim.Driver(), 0xF0000090, {0x5A}).result, static_cast<uint32_t>(AG_MEM_OK));
  ASSERT_EQ(Write51(sim.Driver(), 0xF00000F0, {0x3C}).result, static_cast<uint32_t>(AG_MEM_OK));
  EXPECT_EQ(sim.WithCore([](Core& core) { return core.ReadDirect(0x90); }), 0x5A);
  EXPECT_EQ(sim.WithCore([](Core& core) { return core.B(); }), 0x3C);
  EXPECT_EQ(Read51(sim.Driver(), 0xF0000090, 1).bytes, std::vector<uint8_t>{0x5A});
}

struct FailedChunkCase {
  const char* name;
  bool write;
  uint32_t expectedResultWord;  // the record's second word as the IDE reads it
};

void PrintTo(const FailedChunkCase& c, std::ostream* out) {
  *out << c.name;
}

class FailedChunk51 : public ::testing::TestWithParam<FailedChunkCase> {};

// 300 bytes at X:0x0100 are six chunks; the adapter refuses the second request. Nothing after it
// may be sent (each would cost a time-out on a silent adapter), and the failing chunk's address
// comes back.
TEST_P(FailedChunk51, EndsTheTransferAndNamesItsAddress) {
  const FailedChunkCase& c = GetParam();
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  sim.WithCore([](Core& core) { core.xdata.fill(kCanary); });
  const std::size_t before = sim.ProbeCommands().size();
  // Connect has already run, so the second output report refused here is the request for the
  // second chunk, at 0x100 + 56 = 0x138.
  sim.AddFault(sim::ReportKind::Output, sim::FaultAction::Refuse, 2);
  const Access51 access = c.write ? Write51(sim.Driver(), 0x01000100, Pattern(300))
                                  : Read51(sim.Driver(), 0x01000100, 300);
  EXPECT_EQ(access.result, static_cast<uint32_t>(c.write ? AG_MEM_WRITE_FAILED
                                                         : AG_MEM_READ_FAILED));
  EXPECT_EQ(access.range.address, 0x01000138u);
  // For a read the word holds the failing address; for a write it holds 1.
  EXPECT_EQ(access.range.result, c.expectedResultWord);
  EXPECT_TRUE(sim.Driver().Fatal());
  const std::vector<std::string> all = sim.ProbeCommands();
  // Only commands sent after the access are counted, and they are matched on their xdata transfer
  // text.
  const auto transfers = std::count_if(all.begin() + static_cast<std::ptrdiff_t>(before),
                                       all.end(), [](const std::string& line) {
                                         return line.find(" xdata 0x") != std::string::npos;
                                       });
  EXPECT_EQ(transfers, 1) << "only the first chunk reached the adapter\n"
                          << ::testing::PrintToString(all);
  if (c.write) {
    const std::vector<uint8_t> xdata =
        sim.WithCore([](Core& core) { return std::vector<uint8_t>(core.xdata.begin(), core.xdata.end()); });
    // The first chunk changed only 0x100 to 0x137, so from 0x138 to the end every byte, 0x10000 -
    // 0x138 of them, is still the canary.
    EXPECT_EQ(std::count(xdata.begin() + 0x138, xdata.end(), kCanary), 0x10000 - 0x138);
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, FailedChunk51,
                         ::testing::Values(FailedChunkCase{"Read", false, 0x01000138},
                                           FailedChunkCase{"Write", true, 1}),
                         [](const ::testing::TestParamInfo<FailedChunkCase>& test) {
                           return test.param.name;
                         });

struct ValidFlagCase {
  uint32_t address;
  bool staysValid;
};

class RegisterBankWrites51 : public ::testing::TestWithParam<ValidFlagCase> {};

// The register image is only trusted while no write went into the register banks.
TEST_P(RegisterBankWrites51, ClearTheRegistersValidFlag) {
  const ValidFlagCase& c = GetParam();
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  // The register image is written first, which sets the flag that the later write may clear.
  ASSERT_EQ(AllRegisterAccess(sim.Driver(), AG_ALL_WRITE), 0u);
  // Data 0x00 is R0 of bank 0; data 0x20 lies above the four banks.
  ASSERT_EQ(Write51(sim.Driver(), c.address, {0x77}).result, static_cast<uint32_t>(AG_MEM_OK));
  AgValue r0{};
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_READ, 0, &r0), 0u);
  // With the flag still set the image (R0 = 0) is served; cleared, the chip's R0 is read.
  EXPECT_EQ(r0.u8, c.staysValid ? 0x00 : 0x77);
}

INSTANTIATE_TEST_SUITE_P(DataOffsets, RegisterBankWrites51,
                         ::testing::Values(ValidFlagCase{0xF0000000, false},
                                           ValidFlagCase{0xF0000020, true}));

TEST(Memory51, AttributeMapsAsPreparedAtConnect) {
  Driver51OnSimulator sim;
  ASSERT_EQ(sim.Connect(), 0);
  AgMemRange range{0xF0000090, 0, 0, nullptr};
  // An SFR address finds no attribute map, so range.attributes stays null.
  MemoryAttributes(sim.Driver(), AG_ATT_LOCATE, 0, &range);
  EXPECT_EQ(range.attributes, nullptr);  // no SFR map
  range = AgMemRange{0xFF000010, 0, 0, nullptr};
  MemoryAttributes(sim.Driver(), AG_ATT_LOCATE, 0, &range);
  ASSERT_NE(range.attributes, nullptr);
  // A code address gets a map, and the entry for offset 0x10 holds 3.
  EXPECT_EQ(*static_cast<uint16_t*>(range.attributes), 3);
  uint32_t unmapped = 0x01050000;  // xdata bank 5
  // An xdata bank that was not mapped at connect is reported as having no page.
  EXPECT_EQ(BreakpointInfo(sim.Driver(), AG_BPINFO_QUERY, &unmapped), AG_ATTR_NO_PAGE);
}

TEST(Registers51, WritesReachTheChipAndReadsComeBack) {
  Sim51Setup setup;
  setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
  Driver51OnSimulator sim(setup);
  ASSERT_EQ(sim.Connect(), 0);
  AgValue value{};
  value.u32 = 0x5D;
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_WRITE, 3, &value), 0u);
  value.u32 = 0x1234;
  // DPTR is written as 16 bits: its low byte 0x34 lands in 0x82 and its high byte 0x12 in 0x83.
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_WRITE, AG51_REG_DPTR, &value), 0u);
  value.u32 = 0xFF000062;
  // The PC is written with its code-space prefix; the core holds only the offset 0x62, and the
  // read below returns the prefix again.
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_WRITE, AG51_REG_PC, &value), 0u);
  sim.WithCore([](Core& core) {
    EXPECT_EQ(core.R(3), 0x5D);
    EXPECT_EQ(core.ReadDirect(0x82), 0x34);
    EXPECT_EQ(core.ReadDirect(0x83), 0x12);
    EXPECT_EQ(core.pc, 0x62);
  });
  AgValue read{};
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_READ, AG51_REG_PC, &read), 0u);
  EXPECT_EQ(read.u32, 0xFF000062u);
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_READ, AG51_REG_DPTR, &read), 0u);
  EXPECT_EQ(read.u32, 0x1234u);
  ASSERT_EQ(RegisterAccess(sim.Driver(), AG_REG_READ, 3, &read), 0u);
  EXPECT_EQ(read.u32, 0x5Du);
  // A command value the driver does not know, 9, returns 3.
  EXPECT_EQ(RegisterAccess(sim.Driver(), 9, 3, &read), 3u);
}

}  // namespace
}  // namespace nvkit::nvprobe51::testing
