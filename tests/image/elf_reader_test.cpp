/*
 * Checks that ReadElf turns the cross-built fixture ELF into the same single segment at address 0
 * that the fixture's raw binary holds, and that ReadIntelHex of the hex fixture agrees. A
 * parameterised suite then damages one field of a fresh copy of the ELF per case and expects
 * ReadElf to fail with an error containing that case's text.
 */
#include <gtest/gtest.h>

#include "fixture_files.h"
#include "image/image.h"

namespace nvkit::image {
namespace {

using testing::FixturePath;
using testing::ReadBytes;

TEST(ElfReader, LoadsSegmentsAtTheirPhysicalAddressesLikeObjcopy) {
  ReadResult elf = ReadElf(ReadBytes(FixturePath("image_fixture.elf")));
  ASSERT_TRUE(elf) << elf.error;
  // Initialised data runs from RAM but is loaded behind the code in flash; .bss takes no bytes.
  const std::vector<uint8_t> flash = ReadBytes(FixturePath("image_fixture.bin"));
  // A single segment equal to the whole .bin shows the data was placed at its load address behind
  // the code, not at its RAM address.
  ASSERT_EQ(elf.image->segments.size(), 1u);
  EXPECT_EQ(elf.image->segments[0].address, 0u);
  EXPECT_EQ(elf.image->segments[0].bytes, flash);
  const std::vector<uint8_t> dataWords{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  // Comparing reversed ranges checks that the flash bytes end with these eight bytes, so the
  // initialised data comes last.
  EXPECT_TRUE(std::equal(dataWords.rbegin(), dataWords.rend(), flash.rbegin()));

  std::vector<uint8_t> hexBytes = ReadBytes(FixturePath("image_fixture.hex"));
  ReadResult hex = ReadIntelHex({reinterpret_cast<const char*>(hexBytes.data()), hexBytes.size()});
  ASSERT_TRUE(hex) << hex.error;
  ASSERT_EQ(hex.image->segments.size(), 1u);
  EXPECT_EQ(hex.image->segments[0].address, 0u);
  EXPECT_EQ(hex.image->segments[0].bytes, flash);
}

struct ElfDamage {
  const char* name;
  void (*damage)(std::vector<uint8_t>&);
  const char* expectedError;
};

void PrintTo(const ElfDamage& c, std::ostream* out) {
  *out << c.name;
}

void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The first PT_LOAD entry's offset field, found through the header.
size_t FirstProgramHeader(const std::vector<uint8_t>& file) {
  // Bytes 28-31 of an ELF32 header hold the program header table offset, read little-endian;
  // widening the top byte to size_t keeps the shift out of int overflow. Adding 4, as
  // SegmentOutside does, reaches entry 0's file offset field.
  return file[28] | file[29] << 8 | file[30] << 16 | size_t{file[31]} << 24;
}

class ElfReaderErrors : public ::testing::TestWithParam<ElfDamage> {};

TEST_P(ElfReaderErrors, RefusesDamagedOrForeignFiles) {
  std::vector<uint8_t> file = ReadBytes(FixturePath("image_fixture.elf"));
  // 52 bytes is the ELF32 header size, so the header fields the damage lambdas touch exist;
  // Truncated cuts the file below that.
  ASSERT_GT(file.size(), 52u);
  GetParam().damage(file);
  ReadResult result = ReadElf(file);
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find(GetParam().expectedError), std::string::npos) << result.error;
}

// Byte 4 is the ELF class, 5 the data encoding, 16 and 18 the low bytes of type and machine, 28
// the table offset; the last lambda makes each case name the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElfReaderErrors,
    ::testing::Values(ElfDamage{"Truncated", [](auto& f) { f.resize(40); }, "not an ELF file"},
                      ElfDamage{"NoMagic", [](auto& f) { f[1] = 'X'; }, "not an ELF file"},
                      ElfDamage{"Class64", [](auto& f) { f[4] = 2; }, "not a 32-bit ELF file"},
                      ElfDamage{"BigEndian", [](auto& f) { f[5] = 2; }, "big-endian"},
                      ElfDamage{"NotArm", [](auto& f) { f[18] = 3; }, "ELF machine 3 is not ARM"},
                      ElfDamage{"Relocatable", [](auto& f) { f[16] = 1; },
                                "ELF type 1 is not an executable"},
                      ElfDamage{"TableOutside", [](auto& f) { Put32(f, 28, 0xFFFFFF00); },
                                "program header table lies outside"},
                      ElfDamage{"SegmentOutside",
                                [](auto& f) { Put32(f, FirstProgramHeader(f) + 4, 0x7FFFFFFF); },
                                "segment 0 lies outside the file"}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace nvkit::image
