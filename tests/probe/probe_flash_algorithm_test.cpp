// A full erase-program-verify of flash the way the driver does it: the cross-built flash
// algorithm copied into RAM with memory writes, its functions called with RunCommand.
#include <gtest/gtest.h>

#include "connected_probe.h"
#include "elf_file.h"
#include "nvkit/fixtures_paths.h"

namespace nvkit::sim::testing {
namespace {

// The algorithm sits at the start of RAM, so its segment addresses and symbols are used as offsets
// from this base.
constexpr uint32_t kAlgorithmBase = kRamBase;
constexpr uint32_t kSectorSize = 0x400;
constexpr uint32_t kPageSize = 0x200;
// 0x3000 bytes are 12 sectors of 0x400 and 24 pages of 0x200.
constexpr uint32_t kProgrammed = 0x3000;  // first byte past the sectors the test programs

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The i >> 8 term shifts the pattern every 256 bytes. For example, byte 256 is seed + 3328 + 1,
  // which wraps to seed + 1, so it differs from byte 0.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

class ProbeFlashAlgorithm : public ConnectedProbe, public ::testing::WithParamInterface<BlockMode> {
 protected:
  // A missing or unreadable ELF fixture fails SetUp before anything is written to the target.
  void SetUp() override {
    ConnectedProbe::SetUp();
    auto elf = test::ReadElfFile(NVKIT_FIXTURE_ALGO);
    ASSERT_TRUE(elf.has_value());
    algorithm_ = *elf;
    LoadAlgorithm();
  }

  // Writes in blocks cut at 1,024-byte address boundaries, as the driver's block layer does.
  void WriteBlocks(uint32_t address, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const uint32_t at = address + static_cast<uint32_t>(done);
      // The chunk ends at the next 1 KiB boundary. For example, at 0x20000300 it is 1024 - 0x300 =
      // 256 bytes, so no single WriteMemory crosses a boundary.
      const size_t chunk = std::min<size_t>(bytes.size() - done, 1024 - at % 1024);
      ASSERT_TRUE(Client().WriteMemory(GetParam(), at, bytes.subspan(done, chunk)))
          << std::hex << at;
      done += chunk;
    }
  }

  std::vector<uint8_t> ReadBlocks(uint32_t address, size_t size) {
    std::vector<uint8_t> bytes(size);
    // Chunks here are counted from the start address, not from address boundaries. That matches
    // WriteBlocks only when the address is 1 KiB aligned, as address 0 in the test is.
    for (size_t done = 0; done < size; done += 1024) {
      const size_t chunk = std::min<size_t>(1024, size - done);
      EXPECT_TRUE(Client().ReadMemory(GetParam(), address + static_cast<uint32_t>(done),
                                      std::span<uint8_t>(bytes).subspan(done, chunk)));
    }
    return bytes;
  }

  void LoadAlgorithm() {
    const uint32_t deviceRecord = algorithm_.symbols.at("FlashDevice");
    for (const test::ElfSegment& segment : algorithm_.segments) {
      // Non-load segments are skipped, and so is the segment placed at the FlashDevice symbol.
      if (segment.type != test::ElfFile::kLoad || segment.virtualAddress == deviceRecord) continue;
      std::vector<uint8_t> code = segment.bytes;
      // Pads to whole words with zeros. For example, 13 bytes become 16.
      code.resize((code.size() + 3) & ~size_t{3}, 0);
      WriteBlocks(kAlgorithmBase + segment.virtualAddress, code);
      // Recomputed for every loaded segment, so the value left at the end comes from the last one.
      // It rounds memorySize up to a word.
      pageBuffer_ = kAlgorithmBase + ((segment.memorySize + 3) & ~3u);
    }
    // A value still 0 means no segment was loaded, so there is nowhere to put the page buffer.
    ASSERT_NE(pageBuffer_, 0u);
    // R9 will hold this address, the RAM location of the algorithm's .data section.
    staticBase_ = kAlgorithmBase + algorithm_.Section(".data")->address;
  }

  // Starts a routine through RunCommand with up to three arguments. The tests compare its result
  // as the routine's R0, and an empty optional means RunCommand failed.
  std::optional<uint32_t> Call(const std::string& function, uint32_t r0 = 0, uint32_t r1 = 0,
                               uint32_t r2 = 0) {
    CallRegisters call;
    call.r0 = r0;
    call.r1 = r1;
    call.r2 = r2;
    call.r9 = staticBase_;
    // The stack starts at the top of the target's RAM.
    call.sp = kRamBase + CortexMConfig{}.ramSize;
    // The return address is the algorithm's BreakPoint, so the routine's return lands there.
    call.lr = kAlgorithmBase + algorithm_.symbols.at("BreakPoint");
    call.pc = kAlgorithmBase + algorithm_.symbols.at(function);
    return Client().RunCommand(call);
  }

  test::ElfFile algorithm_;
  uint32_t pageBuffer_ = 0;
  uint32_t staticBase_ = 0;
};

TEST_P(ProbeFlashAlgorithm, ErasesProgramsAndVerifiesFlashThroughRunCommand) {
  const std::vector<uint8_t> oldFlash = Pattern(0x4000, 0x21);
  ASSERT_TRUE(Target().LoadFlash(0, oldFlash));
  const std::vector<uint8_t> image = Pattern(kProgrammed, 0x9C);

  // Each phase (erase, program, verify) is opened by Init and closed by UnInit, with the same
  // third argument 1, 2 or 3 in both calls.
  ASSERT_EQ(Call("Init", 0, 8000000, 1), 0u);
  // Erases sectors 0x0 to 0x2C00, twelve calls in all.
  for (uint32_t sector = 0; sector < kProgrammed; sector += kSectorSize)
    ASSERT_EQ(Call("EraseSector", sector), 0u) << std::hex << sector;
  // The whole programmed span must read back as 0xFF after the erase.
  EXPECT_EQ(Call("BlankCheck", 0, kProgrammed, 0xFF), 0u);
  ASSERT_EQ(Call("UnInit", 1), 0u);

  ASSERT_EQ(Call("Init", 0, 8000000, 2), 0u);
  for (uint32_t page = 0; page < kProgrammed; page += kPageSize) {
    // The page buffer is reused for each page, so the page's bytes are copied in before each
    // ProgramPage and again before each Verify.
    WriteBlocks(pageBuffer_, std::span<const uint8_t>(image).subspan(page, kPageSize));
    ASSERT_EQ(Call("ProgramPage", page, kPageSize, pageBuffer_), 0u) << std::hex << page;
  }
  ASSERT_EQ(Call("UnInit", 2), 0u);

  ASSERT_EQ(Call("Init", 0, 8000000, 3), 0u);
  for (uint32_t page = 0; page < kProgrammed; page += kPageSize) {
    WriteBlocks(pageBuffer_, std::span<const uint8_t>(image).subspan(page, kPageSize));
    // Verify returns the address just past the checked range when it succeeds. For example, page 0
    // gives 0x200.
    EXPECT_EQ(Call("Verify", page, kPageSize, pageBuffer_), page + kPageSize) << std::hex << page;
  }
  ASSERT_EQ(Call("UnInit", 3), 0u);

  const std::vector<uint8_t> flash = ReadBlocks(0, oldFlash.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  // Bytes 0x3000 to 0x3FFF were never erased and must still hold the old pattern.
  EXPECT_TRUE(std::equal(flash.begin() + kProgrammed, flash.end(), oldFlash.begin() + kProgrammed))
      << "flash beyond the erased sectors keeps its contents";
}

// Init is never called in this test.
TEST_P(ProbeFlashAlgorithm, FailingRoutineReturnsItsErrorInR0) {
  // Programming without Init leaves the controller locked: the routine reports it in R0.
  WriteBlocks(pageBuffer_, Pattern(kPageSize, 1));
  const auto result = Call("ProgramPage", 0, kPageSize, pageBuffer_);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(*result, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, ProbeFlashAlgorithm,
                         ::testing::Values(BlockMode::kThreeStep, BlockMode::kCombined),
                         BlockModeName);

}  // namespace
}  // namespace nvkit::sim::testing
