// The memory map as the debugger sees it: identification, ROM table, unmapped addresses, and
// memory accesses that must not touch their neighbours.
#include "debug_registers.h"

#include <gtest/gtest.h>

#include "flash_controller_regs.h"
#include "target_test_support.h"

namespace nvkit::test {
namespace {

using namespace sim::armv6m;

// Each test gets a fresh emulated target built from the default configuration.
class MemoryMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = MakeTarget(config_);
    ASSERT_NE(target_, nullptr);
  }
  sim::CortexMConfig config_;
  std::unique_ptr<sim::CortexMTarget> target_;
};

TEST_F(MemoryMapTest, IdentifiesAsCortexM0) {
  EXPECT_EQ(ReadWord(*target_, kCpuid), 0x410CC200u);
  // The upper half of AIRCR must read back the key-status constant.
  EXPECT_EQ(ReadWord(*target_, kAircr) >> 16, aircr::kVectKeyStat);
}

TEST_F(MemoryMapTest, RomTableListsTheDebugUnits) {
  const uint32_t expected[] = {kScsBase, kDwtBase, kFpbBase};
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Entries are consecutive words from the table's base, one per expected unit.
    const uint32_t entry = ReadWord(*target_, kRomTableBase + 4 * i);
    ASSERT_EQ(entry & 3u, 3u) << "present, 32-bit format";
    // Bits 12 and up hold the unit's offset from the table. The unsigned sum wraps, so an offset
    // that reaches below the table still lands on the unit's address.
    EXPECT_EQ(kRomTableBase + (entry & ~0xFFFu), expected[i]);
    // Each component carries the CoreSight preamble; class 0xE for the debug units.
    const uint32_t component = expected[i];
    EXPECT_EQ(ReadWord(*target_, component + 0xFF0), 0x0Du);
    EXPECT_EQ(ReadWord(*target_, component + 0xFF4), 0xE0u);
    EXPECT_EQ(ReadWord(*target_, component + 0xFF8), 0x05u);
    EXPECT_EQ(ReadWord(*target_, component + 0xFFC), 0xB1u);
  }
  EXPECT_EQ(ReadWord(*target_, kRomTableBase + 12), 0u) << "end of table";
  // In the CoreSight component ID words, the class sits in bits 4 to 7 of the second word, and a
  // ROM table's class is 1.
  EXPECT_EQ(ReadWord(*target_, kRomTableBase + 0xFF4), 0x10u) << "ROM table class";
  EXPECT_EQ(ReadWord(*target_, kRomTableBase + 0xFCC) & 1u, 1u) << "system memory present";
}

TEST_F(MemoryMapTest, UnmappedAndReadOnlyAccessesFail) {
  struct Case {
    uint32_t address;
    size_t size;
    bool readable;
    bool writable;
  };
  // Read and write are checked separately for each row; an access that only partly fits a region
  // must be refused as a whole.
  const Case cases[] = {
      {0x00000000, 4, true, false},                       // flash: only the controller writes
      {config_.flashSize - 4, 8, false, false},           // runs past the end of flash
      {0x20000000 + config_.ramSize - 4, 4, true, true},  // last word of SRAM
      {0x20000000 + config_.ramSize - 2, 4, false, false},
      {0x10000000, 4, false, false},
      {0x40000000, 4, false, false},
      {NVFC_BASE + NVFC_ADDR_OFFSET, 4, true, true},
      {kScsBase + 0xFFC, 8, false, false},  // runs off the end of the SCS window
      {0xE0003000, 4, false, false},
      {0xFFFFFFFC, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.address);
    // The same zeroed buffer serves both directions, so each write case stores zeros.
    std::vector<uint8_t> bytes(c.size, 0);
    EXPECT_EQ(target_->ReadMemory(c.address, bytes), c.readable);
    EXPECT_EQ(target_->WriteMemory(c.address, bytes), c.writable);
  }
}

TEST_F(MemoryMapTest, WritesChangeOnlyTheirBytes) {
  // All of SRAM is filled with a pattern first, so the full compare shows any byte outside the
  // seven that the odd write changed.
  const auto canary = CanaryPattern(config_.ramSize, 0xA5);
  ASSERT_TRUE(target_->WriteMemory(config_.ramBase, canary));
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7};
  const uint32_t offset = 0x123;  // odd address, odd length
  ASSERT_TRUE(target_->WriteMemory(config_.ramBase + offset, data));
  auto expected = canary;
  // The expected image is the pattern with exactly bytes 0x123 to 0x129 replaced.
  std::copy(std::begin(data), std::end(data), expected.begin() + offset);
  EXPECT_EQ(ReadBytes(*target_, config_.ramBase, config_.ramSize), expected);
}

TEST_F(MemoryMapTest, PeripheralReadsOfAnyAlignment) {
  // Bytes 1..2 of CPUID, read as a debugger may with an unaligned start.
  EXPECT_EQ(ReadBytes(*target_, kCpuid + 1, 2), (std::vector<uint8_t>{0xC2, 0x0C}));
  // Peripheral writes are word writes only.
  const uint8_t half[2] = {0, 0};
  // A two-byte write to DEMCR must be refused, even though reads of any alignment succeed.
  EXPECT_FALSE(target_->WriteMemory(kDemcr, half));
}

// Each config changes one field from the default; creation must return no target and a non-empty
// error text.
TEST(TargetConfigTest, RefusesSizesTheEmulatorCannotMap) {
  struct Case {
    const char* name;
    sim::CortexMConfig config;
  };
  sim::CortexMConfig oddFlash;
  oddFlash.flashSize = 0x1800;
  sim::CortexMConfig noRam;
  noRam.ramSize = 0;
  sim::CortexMConfig oddSector;
  oddSector.sectorSize = 0x300;
  sim::CortexMConfig overlap;
  overlap.ramBase = 0x00010000;
  for (const Case& c : {Case{"odd flash", oddFlash}, Case{"no RAM", noRam},
                        Case{"odd sector", oddSector}, Case{"overlap", overlap}}) {
    std::string error;
    EXPECT_EQ(sim::CortexMTarget::Create(c.config, error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(TargetConfigTest, HonoursOtherSizes) {
  sim::CortexMConfig config;
  config.flashSize = 64 * 1024;
  config.ramSize = 8 * 1024;
  config.sectorSize = 2048;
  auto target = MakeTarget(config);
  ASSERT_NE(target, nullptr);
  uint8_t byte[1];
  // The last flash byte and the first byte past flash and past SRAM pin the configured sizes
  // exactly.
  EXPECT_TRUE(target->ReadMemory(config.flashSize - 1, byte));
  EXPECT_EQ(byte[0], 0xFF) << "flash starts erased";
  EXPECT_FALSE(target->ReadMemory(config.flashSize, byte));
  EXPECT_FALSE(target->ReadMemory(config.ramBase + config.ramSize, byte));
  // The flash controller's registers report the configured sector and flash sizes.
  EXPECT_EQ(ReadWord(*target, NVFC_BASE + NVFC_SECTOR_OFFSET), 2048u);
  EXPECT_EQ(ReadWord(*target, NVFC_BASE + NVFC_SIZE_OFFSET), 64u * 1024);
}

}  // namespace
}  // namespace nvkit::test
