// The cross-built flash algorithm run on the emulated core the way a debugger runs it: code
// loaded into SRAM, each function called with R0-R3, R9 = static base, SP, and LR pointing at
// its BKPT. Also checks that every fixture variant is what its name promises.
#include <gtest/gtest.h>

#include "nvkit/fixtures_paths.h"
#include "target_test_support.h"

namespace nvkit::test {
namespace {

// The algorithm's segments are copied to SRAM at this base plus their link address.
constexpr uint32_t kAlgorithmBase = 0x20000000;
constexpr uint32_t kFlashSize = 128 * 1024;
constexpr uint32_t kSectorSize = 0x400;
constexpr uint32_t kPageSize = 0x200;
// Matches the STACK_SIZE symbol that the variant test checks; the stack takes the top this many
// bytes of SRAM.
constexpr uint32_t kStackSize = 0x100;
// A bound, not a speed expectation: a CRC over all of flash is millions of instructions, slow
// under the sanitizers.
constexpr auto kRoutineLimit = std::chrono::seconds(120);

// Uses the register model CalculateCRC is asked for: it starts at all ones, feeds each byte into
// the top eight bits and shifts left, with no bit reversal and no final inversion.
uint32_t Crc32MsbFirst(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : data) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

class FlashAlgorithmTest : public ::testing::Test {
 protected:
  // SRAM gets its canary before LoadAlgorithm writes the code over part of it and copies those
  // bytes into ramCanary_, so the later check expects the loaded code there.
  void SetUp() override {
    auto elf = ReadElfFile(NVKIT_FIXTURE_ALGO);
    ASSERT_TRUE(elf.has_value());
    algorithm_ = *elf;
    target_ = MakeTarget(config_);
    ASSERT_NE(target_, nullptr);
    ramCanary_ = CanaryPattern(config_.ramSize, 0x5A);
    ASSERT_TRUE(target_->WriteMemory(config_.ramBase, ramCanary_));
    LoadAlgorithm();
  }

  void LoadAlgorithm() {
    // The device-record segment only describes the flash and is not loaded; the first other
    // loadable segment is loaded, and the search stops there.
    const uint32_t deviceRecord = algorithm_.symbols.at("FlashDevice");
    for (const ElfSegment& segment : algorithm_.segments) {
      if (segment.type == ElfFile::kLoad && segment.virtualAddress != deviceRecord) {
        ASSERT_TRUE(target_->WriteMemory(kAlgorithmBase + segment.virtualAddress, segment.bytes));
        std::copy(segment.bytes.begin(), segment.bytes.end(),
                  ramCanary_.begin() + segment.virtualAddress);
        // The page buffer starts right after the segment's memory image, memory-only tail
        // included, rounded up to a word: a size of 0x5A3 puts it at 0x200005A4.
        buffer_ = kAlgorithmBase + ((segment.memorySize + 3) & ~3u);
        break;
      }
    }
    // A zero buffer means no loadable code segment was found.
    ASSERT_NE(buffer_, 0u);
    // R9 points at the loaded .data section, where the algorithm's state lives between calls.
    staticBase_ = kAlgorithmBase + algorithm_.Section(".data")->address;
  }

  uint32_t Call(const std::string& function, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r2 = 0,
                uint32_t r3 = 0) {
    sim::RoutineCall call;
    call.r0 = r0;
    call.r1 = r1;
    call.r2 = r2;
    call.r3 = r3;
    call.r9 = staticBase_;
    // The stack starts at the end of SRAM and grows down into the last kStackSize bytes.
    call.sp = config_.ramBase + config_.ramSize;
    // Returning lands on BreakPoint, whose BKPT ends the run with kReturned.
    call.lr = kAlgorithmBase + algorithm_.symbols.at("BreakPoint");
    call.pc = kAlgorithmBase + algorithm_.symbols.at(function);
    const auto result = target_->RunRoutine(call, kRoutineLimit);
    // EXPECT rather than ASSERT, so r0 still reaches the caller after a failed run.
    EXPECT_EQ(result.outcome, sim::RoutineOutcome::kReturned) << function;
    return result.r0;
  }

  void WriteBuffer(const uint8_t* data, size_t size) {
    ASSERT_TRUE(target_->WriteMemory(buffer_, std::span<const uint8_t>(data, size)));
  }

  // Programs `image` from flash address 0, page by page, through the page buffer.
  void ProgramImage(const std::vector<uint8_t>& image) {
    for (uint32_t page = 0; page < image.size(); page += kPageSize) {
      // The last page may be short: a 0x450-byte image programs 0x200, 0x200 and 0x50 bytes.
      const uint32_t size = std::min<uint32_t>(kPageSize, image.size() - page);
      WriteBuffer(image.data() + page, size);
      ASSERT_EQ(Call("ProgramPage", page, size, buffer_), 0u) << std::hex << page;
    }
  }

  // SRAM outside the algorithm's image, page buffer and stack must keep its canary.
  void ExpectRamUntouchedOutsideTheAlgorithm() {
    // The checked range runs from the end of the page buffer to the start of the stack.
    const uint32_t from = buffer_ + kPageSize - config_.ramBase;
    const uint32_t to = config_.ramSize - kStackSize;
    const auto ram = ReadBytes(*target_, config_.ramBase, config_.ramSize);
    EXPECT_TRUE(std::equal(ram.begin() + from, ram.begin() + to, ramCanary_.begin() + from));
    EXPECT_TRUE(
        std::equal(ram.begin(), ram.begin() + staticBase_ - config_.ramBase, ramCanary_.begin()))
        << "the code image is not changed by running it";
  }

  sim::CortexMConfig config_;
  ElfFile algorithm_;
  std::unique_ptr<sim::CortexMTarget> target_;
  std::vector<uint8_t> ramCanary_;
  uint32_t buffer_ = 0;
  uint32_t staticBase_ = 0;
};

TEST_F(FlashAlgorithmTest, EraseProgramVerifyTheWholeFlash) {
  ASSERT_TRUE(target_->LoadFlash(0, CanaryPattern(kFlashSize, 0x11)));
  // Init's third argument is the operation about to run (1 erase, 2 program, 3 verify), and UnInit
  // receives the same code.
  ASSERT_EQ(Call("Init", 0, 8000000, 1), 0u);
  // BlankCheck returns 1 on the patterned flash and 0 once the chip is erased.
  EXPECT_EQ(Call("BlankCheck", 0, kFlashSize, 0xFF), 1u);
  ASSERT_EQ(Call("EraseChip"), 0u);
  EXPECT_EQ(Call("BlankCheck", 0, kFlashSize, 0xFF), 0u);
  EXPECT_EQ(Call("UnInit", 1), 0u);

  const auto image = CanaryPattern(kFlashSize, 0xC7);
  ASSERT_EQ(Call("Init", 0, 8000000, 2), 0u);
  ProgramImage(image);
  EXPECT_EQ(Call("UnInit", 2), 0u);
  EXPECT_EQ(ReadBytes(*target_, 0, kFlashSize), image);

  ASSERT_EQ(Call("Init", 0, 8000000, 3), 0u);
  // Verifies every sixteenth page, a step of 0x2000, which gives 16 pages across 128 KiB.
  for (uint32_t page = 0; page < kFlashSize; page += 16 * kPageSize) {
    WriteBuffer(image.data() + page, kPageSize);
    // When every byte matches, Verify returns the address just past the range.
    EXPECT_EQ(Call("Verify", page, kPageSize, buffer_), page + kPageSize);
  }
  // A difference is reported at its address.
  auto changed = std::vector<uint8_t>(image.begin() + 0x1000, image.begin() + 0x1000 + kPageSize);
  changed[0x37] ^= 0x01;
  WriteBuffer(changed.data(), changed.size());
  // Flipping bit 0 of byte 0x37 in the page at 0x1000 makes Verify stop there and return 0x1037.
  EXPECT_EQ(Call("Verify", 0x1000, kPageSize, buffer_), 0x1037u);
  // The arguments are start value, address, size and polynomial; the result must match the
  // host-side CRC of the programmed image.
  EXPECT_EQ(Call("CalculateCRC", 0xFFFFFFFF, 0, kFlashSize, 0x04C11DB7), Crc32MsbFirst(image));
  EXPECT_EQ(Call("UnInit", 3), 0u);
  ExpectRamUntouchedOutsideTheAlgorithm();
}

TEST_F(FlashAlgorithmTest, EraseSectorErasesOneSector) {
  auto contents = CanaryPattern(kFlashSize, 0x22);
  ASSERT_TRUE(target_->LoadFlash(0, contents));
  ASSERT_EQ(Call("Init", 0, 0, 1), 0u);
  // Sector 5 spans 0x1400 to 0x17FF; the full-flash compare shows every other byte kept its
  // pattern.
  ASSERT_EQ(Call("EraseSector", 5 * kSectorSize), 0u);
  EXPECT_EQ(Call("BlankCheck", 5 * kSectorSize, kSectorSize, 0xFF), 0u);
  std::fill_n(contents.begin() + 5 * kSectorSize, kSectorSize, 0xFF);
  EXPECT_EQ(ReadBytes(*target_, 0, kFlashSize), contents);
}

TEST_F(FlashAlgorithmTest, ProgrammingFailsWithoutErase) {
  // The first page holds 0x00 rather than the erased 0xFF, so programming 0xA5 over it must return
  // 1 and leave the page unchanged.
  ASSERT_TRUE(target_->LoadFlash(0, std::vector<uint8_t>(kPageSize, 0x00)));
  ASSERT_EQ(Call("Init", 0, 0, 2), 0u);
  const std::vector<uint8_t> page(kPageSize, 0xA5);
  WriteBuffer(page.data(), page.size());
  EXPECT_EQ(Call("ProgramPage", 0, kPageSize, buffer_), 1u);
  EXPECT_EQ(ReadBytes(*target_, 0, kPageSize), std::vector<uint8_t>(kPageSize, 0x00));
}

TEST_F(FlashAlgorithmTest, FunctionsRefuseWorkBeforeInit) {
  // The state behind R9 still holds its initial values: no Init has run.
  EXPECT_EQ(Call("EraseSector", 0), 1u);
  EXPECT_EQ(Call("EraseChip"), 1u);
  EXPECT_EQ(ReadBytes(*target_, 0, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(FlashAlgorithmTest, ProgrammedFirmwareRuns) {
  auto firmware = ReadElfFile(NVKIT_FIXTURE_FIRMWARE_ELF);
  ASSERT_TRUE(firmware.has_value());
  std::vector<uint8_t> image;
  // Segments are placed by physical (load) address rather than virtual address; segments with no
  // file bytes are skipped.
  for (const ElfSegment& segment : firmware->segments) {
    if (segment.type == ElfFile::kLoad && !segment.bytes.empty()) {
      image.resize(std::max<size_t>(image.size(), segment.physicalAddress + segment.bytes.size()));
      std::copy(segment.bytes.begin(), segment.bytes.end(),
                image.begin() + segment.physicalAddress);
    }
  }
  // Padded with 0xFF to a whole number of words: 0x1F5 bytes become 0x1F8.
  image.resize((image.size() + 3) & ~size_t{3}, 0xFF);
  ASSERT_EQ(Call("Init", 0, 0, 2), 0u);
  // Every sector the image touches is erased first, including a partly used last one.
  for (uint32_t sector = 0; sector < image.size(); sector += kSectorSize) {
    ASSERT_EQ(Call("EraseSector", sector), 0u);
  }
  ProgramImage(image);
  ASSERT_EQ(Call("UnInit", 2), 0u);

  target_->ResetAndRun();
  const uint32_t counter = firmware->symbols.at("loopCounter");
  // The firmware counts as running once loopCounter passes 1000.
  EXPECT_TRUE(Eventually([&] { return ReadWord(*target_, counter) > 1000; }));
}

// ---- the variants ----

struct VariantCase {
  const char* name;
  const char* path;
  bool bigEndian;
  bool thumb;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  uint32_t secondSectorOffset;  // 0xFFFFFFFF: the list ends after the first entry
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const VariantCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashAlgorithmVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(FlashAlgorithmVariantTest, HasTheAdvertisedShape) {
  const VariantCase& c = GetParam();
  const auto elf = ReadElfFile(c.path);
  ASSERT_TRUE(elf.has_value()) << c.path;
  EXPECT_EQ(elf->bigEndian, c.bigEndian);
  EXPECT_EQ(elf->type, 2) << "executable";
  EXPECT_EQ(elf->machine, 40) << "ARM";
  for (const std::string& name : c.present) {
    ASSERT_EQ(elf->symbols.count(name), 1u) << name;
    // Function symbols carry the Thumb bit in bit 0; STACK_SIZE and FlashDevice are data, not
    // code, so they are left out.
    if (name != "STACK_SIZE" && name != "FlashDevice") {
      EXPECT_EQ(elf->symbols.at(name) & 1u, c.thumb ? 1u : 0u) << name;
    }
  }
  for (const std::string& name : c.absent) {
    EXPECT_EQ(elf->symbols.count(name), 0u) << name;
  }
  EXPECT_EQ(elf->symbols.at("STACK_SIZE"), kStackSize);

  // The device record: its own loadable segment of exactly 4256 bytes at the symbol.
  const uint32_t record = elf->symbols.at("FlashDevice");
  EXPECT_EQ(elf->symbolSizes.at("FlashDevice"), 4256u);
  const auto segment = std::find_if(elf->segments.begin(), elf->segments.end(), [&](auto& s) {
    return s.type == ElfFile::kLoad && s.virtualAddress == record;
  });
  ASSERT_NE(segment, elf->segments.end());
  ASSERT_EQ(segment->bytes.size(), 4256u);
  const auto& bytes = segment->bytes;
  // The device name starts at byte 2 and is read up to its NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 2)),
            "NV Kit simulated flash 128 KiB");
  EXPECT_EQ(elf->Word(bytes, 132), 0u) << "deviceStart";
  EXPECT_EQ(elf->Word(bytes, 136), kFlashSize) << "deviceSize";
  EXPECT_EQ(elf->Word(bytes, 140), kPageSize) << "pageSize";
  EXPECT_EQ(bytes[148], 0xFF) << "erasedValue";
  // Offsets 160 and 164 are the first sector entry's size and start address, and 172 is the second
  // entry's start, which ends the list when it is all ones.
  EXPECT_EQ(elf->Word(bytes, 160), kSectorSize);
  EXPECT_EQ(elf->Word(bytes, 164), 0u);
  EXPECT_EQ(elf->Word(bytes, 172), c.secondSectorOffset);

  // Static base: the first write+alloc section.
  const auto data = std::find_if(elf->sections.begin(), elf->sections.end(),
                                 [](const ElfSection& s) { return s.flags == 3; });
  ASSERT_NE(data, elf->sections.end());
  // This is the section LoadAlgorithm uses as R9's static base.
  EXPECT_EQ(data->name, ".data");
}

const std::vector<std::string> kAll = {"Init",        "UnInit",     "EraseChip",  "EraseSector",
                                       "ProgramPage", "Verify",     "BlankCheck", "CalculateCRC",
                                       "BreakPoint",  "STACK_SIZE", "FlashDevice"};

// Keeps kAll's order and drops the listed names.
std::vector<std::string> Without(std::initializer_list<std::string> removed) {
  std::vector<std::string> names;
  for (const std::string& name : kAll) {
    if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
      names.push_back(name);
    }
  }
  return names;
}

// NoHelpers also expects CheckPattern to be absent, a name kAll lacks. BadSectors expects a
// different second sector entry from Full, and ArmState expects no Thumb bit.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FlashAlgorithmVariantTest,
    ::testing::Values(
        VariantCase{"Full", NVKIT_FIXTURE_ALGO, false, true, kAll, {}, 0xFFFFFFFF},
        VariantCase{"NoVerify",
                    NVKIT_FIXTURE_ALGO_NO_VERIFY,
                    false,
                    true,
                    Without({"Verify"}),
                    {"Verify"},
                    0xFFFFFFFF},
        VariantCase{"NoEraseChip",
                    NVKIT_FIXTURE_ALGO_NO_ERASE_CHIP,
                    false,
                    true,
                    Without({"EraseChip"}),
                    {"EraseChip"},
                    0xFFFFFFFF},
        VariantCase{"NoHelpers",
                    NVKIT_FIXTURE_ALGO_NO_HELPERS,
                    false,
                    true,
                    Without({"BlankCheck", "CalculateCRC", "BreakPoint"}),
                    {"BlankCheck", "CheckPattern", "CalculateCRC", "BreakPoint"},
                    0xFFFFFFFF},
        VariantCase{"BadSectors", NVKIT_FIXTURE_ALGO_BAD_SECTORS, false, true, kAll, {}, 0x300},
        VariantCase{"BigEndian", NVKIT_FIXTURE_ALGO_BIG_ENDIAN, true, true, kAll, {}, 0xFFFFFFFF},
        VariantCase{"ArmState", NVKIT_FIXTURE_ALGO_ARM_STATE, false, false, kAll, {}, 0xFFFFFFFF}),
    CaseName<VariantCase>);

}  // namespace
}  // namespace nvkit::test
