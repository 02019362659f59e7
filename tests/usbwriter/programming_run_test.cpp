// Whole programming runs against the simulated chips: one row per chip type, variant and image
// format, the image loaded from a real file and compared with the chip's memory afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "usbwriter/chips/boot_page_template.h"
#include "usbwriter/image/hex_bin_file.h"
#include "usbwriter/image/nvf_file.h"
#include "usbwriter/run_fixture.h"

namespace nvkit::test {
namespace {

namespace chips = usbwriter::chips;
namespace image = usbwriter::image;

// The image format of a row. NVF files are read back by the NVF loader, keyed by model name. Hex
// and bin files go through the hex-or-bin loader, keyed by chip type.
enum class Format { kNvf, kHex, kBin };

// One table row. CaseName builds the test name from model, variantByte and format.
struct ChipCase {
  const char* model;
  // Given both to the simulated chip as its variant and to ImageFor, so the image and the device
  // are generated for the same variant.
  uint8_t variantByte;
  Format format;
  int sequence;  // what the device's version selects
};

// NVU117D appears twice: variant byte 0 gives sequence 4 and variant byte 1 gives sequence 5. Each
// NVM model appears once in hex and once in bin.
const ChipCase kChipCases[] = {
    {"NVU101", 0, Format::kNvf, 1},  {"NVU102", 1, Format::kNvf, 1},
    {"NVU121", 0, Format::kNvf, 2},  {"NVU122", 1, Format::kNvf, 3},
    {"NVU131", 0, Format::kNvf, 1},  {"NVU101B", 0, Format::kNvf, 1},
    {"NVU121B", 0, Format::kNvf, 3}, {"NVU133B", 0, Format::kNvf, 1},
    {"NVU161", 0, Format::kNvf, 7},  {"NVU120C", 0, Format::kNvf, 3},
    {"NVU117D", 0, Format::kNvf, 4}, {"NVU117D", 1, Format::kNvf, 5},
    {"NVM31x", 0, Format::kHex, 8},  {"NVM31x", 0, Format::kBin, 8},
    {"NVM32x", 0, Format::kHex, 8},  {"NVM32x", 0, Format::kBin, 8},
    {"NVM33x", 0, Format::kHex, 8},  {"NVM33x", 0, Format::kBin, 8},
    {"NVU181B", 0, Format::kNvf, 6},
};

// Example: {"NVU117D", 1, kNvf} becomes "NVU117D_v1_Nvf". The format array is indexed by the
// enum's value, so it must list names in the enum's order.
std::string CaseName(const ::testing::TestParamInfo<ChipCase>& info) {
  const char* format[] = {"Nvf", "Hex", "Bin"};
  return std::string(info.param.model) + "_v" + std::to_string(info.param.variantByte) + "_" +
         format[static_cast<int>(info.param.format)];
}

class ProgrammingRunPerChip : public ::testing::TestWithParam<ChipCase> {
 protected:
  // The chip type number looked up from the row's model.
  int Type() const { return chips::ChipTypeOf(GetParam().model); }
  // Resolves the variant that the simulated device reports for this variant byte and returns its
  // record. That record's fileSize and checksumLength size the written files and the memory
  // comparison.
  const chips::VariantRecord& Variant() const {
    return *&chips::VariantRecordOf(
        *chips::VariantOfDevice(Type(), SimulatedVersion(Type(), GetParam().variantByte)));
  }
  // Writes the image in the row's format and loads it back as the tool does.
  image::LoadedImage WrittenAndLoaded(const std::vector<uint8_t>& bytes) {
    // Files go into the fixture's own folder, so each test run writes its own image.
    const std::string base = fixture_.Folder() + "/image";
    switch (GetParam().format) {
      case Format::kNvf:
        return image::LoadNvf(WriteNvf(base + ".NVF", GetParam().model, bytes), GetParam().model);
      case Format::kHex:
        // Hex and bin files are written out to the variant's fileSize, not just to the length of
        // the bytes given.
        return image::LoadHexOrBin(WriteHex(base + ".hex", bytes, Variant().fileSize), Type());
      case Format::kBin:
        return image::LoadHexOrBin(WriteBin(base + ".bin", bytes, Variant().fileSize), Type());
    }
    // Reached only for a format value outside the three enumerators. The empty LoadedImage then
    // fails the ASSERT on loaded.
    return {};
  }
  RunFixture fixture_;
};

TEST_P(ProgrammingRunPerChip, ProgramsAndVerifiesTheLoadedImage) {
  const ChipCase& row = GetParam();
  // The single chip on the bench, read back below through the reporter as device 0.
  sim::IspChip& chip = fixture_.Bench().AddChip(
      row.model, [&](sim::IspChipConfig& config) { config.variant = row.variantByte; });
  const std::vector<uint8_t> bytes = ImageFor(row.model, row.variantByte);
  const image::LoadedImage loaded = WrittenAndLoaded(bytes);
  ASSERT_TRUE(loaded) << loaded.error;
  // The round trip through the file must return exactly the generated bytes, so a later memory
  // mismatch comes from programming, not loading.
  ASSERT_EQ(loaded.bytes, bytes);

  const usbwriter::run::RunResult result =
      fixture_.Run(RunFixture::Parameters(Type(), loaded.bytes));

  const RecordingReporter::Device device = fixture_.Reporter().Of(0);
  // On failure, every log line and message box is printed to show which step stopped the run.
  ASSERT_TRUE(result.lastResult) << ::testing::PrintToString(device.lines)
                                 << ::testing::PrintToString(device.messages);
  EXPECT_TRUE(device.messages.empty());
  EXPECT_TRUE(fixture_.Reporter().Logged(0, "Data Verify OK!!"));
  EXPECT_EQ(device.progress.back(), 100);
  // The operator sees each phase named, the final check included.
  EXPECT_EQ(device.statuses,
            (std::vector<std::string>{"Chip Erasing", "Programming", "Data Verifying"}));
  const std::vector<uint8_t> memory = chip.ImageOut();
  const chips::VariantRecord& variant = Variant();
  // 32-bit types are compared over the whole fileSize; other types only over the first
  // checksumLength bytes.
  const std::size_t programmed =
      chips::Is32BitType(Type()) ? variant.fileSize : variant.checksumLength;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(programmed),
                         memory.begin()));
  // Sequences 1 to 3 and 7 also compare eight bytes at twice the variant's optionAddress.
  if (row.sequence <= 3 || row.sequence == 7) {
    // The code options went to the chip.
    const std::size_t options = 2u * variant.optionAddress;
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(options),
                           bytes.begin() + static_cast<std::ptrdiff_t>(options) + 8,
                           memory.begin() + static_cast<std::ptrdiff_t>(options)));
  }
  // Sequence 5: the chip must hold the fixed part of the boot page template at 0x1E00, rather than
  // image bytes.
  if (row.sequence == 5) {
    const auto& page = chips::BootPageTemplate();
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + chips::kBootPageFixedBytes,
                           memory.begin() + 0x1E00));
  }
  // Sequence 6: the 496 image bytes from 0x7E00 must reach the chip unchanged.
  if (row.sequence == 6) {
    EXPECT_TRUE(
        std::equal(bytes.begin() + 0x7E00, bytes.begin() + 0x7E00 + 496, memory.begin() + 0x7E00));
  }
  if (row.sequence == 8) {
    // CS0: the security word 0xFFFF in option bytes 2-3.
    EXPECT_EQ(memory[memory.size() - 2], 0xFF);
    EXPECT_EQ(memory[memory.size() - 1], 0xFF);
  }
}

// One test per kChipCases row, named by CaseName.
INSTANTIATE_TEST_SUITE_P(EveryChipTypeAndVariant, ProgrammingRunPerChip,
                         ::testing::ValuesIn(kChipCases), CaseName);

}  // namespace
}  // namespace nvkit::test
