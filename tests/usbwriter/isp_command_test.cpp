// Every command form against every chip type of the tables, over the virtual HID bus.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "usbwriter/isp_on_bus.h"

namespace nvkit::test {
namespace {

namespace chips = usbwriter::chips;
using usbwriter::protocol::Generation;
using usbwriter::protocol::LongReport;
using usbwriter::protocol::RETURN_HEADER_FAILED;
using usbwriter::protocol::RETURN_OK;
using usbwriter::protocol::ShortReport;

// The shipped password as four bytes, sent for the password check on the types that are not
// 32-bit.
constexpr std::array<uint8_t, 4> kShippedPassword = {0x90, 0x31, 0x90, 0x31};

bool Is32Bit(int type) {
  return chips::Is32BitType(type);
}
Generation GenerationOf(int type) {
  // Type 6 is the only second-generation type; every other type uses the first generation.
  return type == 6 ? Generation::kSecond : Generation::kFirst;
}

uint32_t Le32(const std::array<uint8_t, 4>& bytes) {
  // bytes[3] is cast before its shift. A byte promoted to int and shifted 24 places would overflow
  // when its top bit is set, as with 0x90.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The version a chip of `type` reports by default: the expected bytes, variant 0.
std::array<uint8_t, 4> DefaultVersion(int type) {
  std::array<uint8_t, 4> version = chips::ChipTypeRecordOf(type).expectedVersion;
  // The types that are not 32-bit report zeros in version bytes 2 and 3 by default.
  if (!Is32Bit(type)) version[2] = version[3] = 0;
  return version;
}

// The boot firmware's reset words at the start of program memory, which ISP never changes.
std::size_t ResetWordBytes(int type) {
  if (Is32Bit(type)) return 0;
  // Type 6 keeps 8 reset bytes and the other types that are not 32-bit keep 16.
  return type == 6 ? 8 : 16;
}

// Where the host programs from, as the programming sequences do: word 8, word 4 on type 6,
// byte 0 on type 12 and the 32-bit types.
uint32_t ProgramStartWord(int type) {
  if (Is32Bit(type) || type == 12) return 0;
  // Word 8 is byte 16 and word 4 on type 6 is byte 8, which are exactly the reset-word bytes, so
  // programming starts just past them.
  return type == 6 ? 4 : 8;
}

class IspCommandsPerChipType : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    model_ = OneModelPerChipType()[static_cast<std::size_t>(Type())];
    chip_ = &bench_.AddChip(model_);
    // Each test starts with one chip of the parameter's type attached and the bench opened in boot
    // mode.
    ASSERT_TRUE(bench_.OpenInBootMode(Type())) << model_;
  }
  int Type() const { return GetParam(); }
  const chips::VariantRecord& Variant() const {
    return chips::VariantRecordOf(chips::ChipTypeRecordOf(Type()).firstVariant);
  }
  usbwriter::protocol::ISP_Command& Isp() { return bench_.Isp(); }
  std::size_t DataBytes() const {
    return static_cast<std::size_t>(chips::ChipTypeRecordOf(Type()).reportDataBytes);
  }

  // One raw request and the whole reply the next feature read returns.
  std::vector<uint8_t> RawExchange(std::vector<uint8_t> request) {
    EXPECT_TRUE(bench_.Transport().Set_Feature(request));
    // On the second generation the reply is fetched by sending a poll report before the feature
    // read.
    if (GenerationOf(Type()) == Generation::kSecond) {
      const std::vector<uint8_t> poll = {0x2A, 0xAA, 0x55, 0, 0, 0, 0, 0};
      EXPECT_TRUE(bench_.Transport().Set_Feature(poll));
    }
    // The buffer is filled with 0xEE so that any byte the reply does not overwrite shows up in the
    // comparison.
    std::vector<uint8_t> reply(DataBytes(), 0xEE);
    EXPECT_TRUE(bench_.Transport().Get_Feature(reply));
    return reply;
  }

  // An image for the whole memory: random bytes, the chip's reset words kept where the boot
  // firmware holds them (the images built for a chip carry them).
  std::vector<uint8_t> ImageFor(std::size_t size) {
    std::vector<uint8_t> image(size);
    // The generator is seeded with the type plus 1, so each type gets the same image on every run.
    std::mt19937 random(static_cast<unsigned>(Type()) + 1);
    for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> now = chip_->ImageOut();
    // The first reset-word bytes are copied from the chip's current memory, so the later
    // comparison and sums match a memory whose reset words did not change.
    std::copy_n(now.begin(), ResetWordBytes(Type()), image.begin());
    return image;
  }

  IspOnBus bench_;
  std::string model_;
  sim::IspChip* chip_ = nullptr;
};

TEST_P(IspCommandsPerChipType, VersionReplyIsByteExact) {
  const int type = Type();
  std::vector<uint8_t> request(DataBytes(), 0);
  const uint8_t code = GenerationOf(type) == Generation::kSecond ? 0x21 : 0x01;
  request[0] = code;
  request[1] = 0xAA;
  request[2] = 0x55;
  std::vector<uint8_t> expected(DataBytes(), 0);
  // The reply repeats the first four request bytes, command code and header included.
  std::copy_n(request.begin(), 4, expected.begin());
  const auto version = DefaultVersion(type);
  if (Is32Bit(type)) {
    std::fill_n(expected.begin() + 4, 4, 0xFA);
    std::copy(version.begin(), version.end(), expected.begin() + 8);
    // On 32-bit types four 0xFA bytes come first, then the version at byte 8 and the option bytes
    // at byte 12. Other types give the version at byte 4.
    std::fill_n(expected.begin() + 12, 4, 0xFF);  // option bytes B0-B3, CS0
  } else {
    std::copy(version.begin(), version.end(), expected.begin() + 4);
  }
  EXPECT_EQ(RawExchange(request), expected) << model_;
}

TEST_P(IspCommandsPerChipType, VersionThroughTheCommandLayer) {
  const int type = Type();
  if (Is32Bit(type)) {
    uint32_t wordA = 0, wordB = 0;
    ASSERT_EQ(Isp().GetFirmwareVersion64(wordA, wordB), RETURN_OK);
    EXPECT_EQ(wordA, Le32(DefaultVersion(type)));
    // The second word is the four option bytes, all 0xFF on a fresh chip.
    EXPECT_EQ(wordB, 0xFFFFFFFFu);
    return;
  }
  uint32_t version = 0;
  ASSERT_EQ(Isp().GetFirmwareVersion(GenerationOf(type), version), RETURN_OK);
  EXPECT_EQ(version, Le32(DefaultVersion(type)));
}

TEST_P(IspCommandsPerChipType, EraseBlankCheckProgramAndVerify) {
  const int type = Type();
  const chips::VariantRecord& variant = Variant();
  if (Is32Bit(type)) {
    ASSERT_EQ(Isp().EraseOptionArea64(), RETURN_OK);
    ASSERT_EQ(Isp().EnableErase64(static_cast<uint16_t>(variant.eraseStart),
                                  static_cast<uint8_t>(variant.eraseCount)),
              RETURN_OK);
    LongReport blank{};
    ASSERT_TRUE(Isp().ReadData(blank));
    // The reply's bytes 8 and 9 hold a little-endian 16-bit sum, compared with the variant's blank
    // sum.
    EXPECT_EQ(blank[8] | blank[9] << 8, variant.blankSum);
    const std::vector<uint8_t> image = ImageFor(variant.fileSize);
    ASSERT_EQ(Isp().EnableProgram64(0, static_cast<uint16_t>(variant.programBlocks)), RETURN_OK);
    // Sends the image in 64-byte pieces, so fileSize must be a multiple of 64 for subspan to stay
    // in range.
    for (std::size_t at = 0; at < image.size(); at += 64)
      ASSERT_TRUE(Isp().SendData(std::span(image).subspan(at, 64)));
    LongReport verify{};
    ASSERT_TRUE(Isp().ReadData(verify));
    uint16_t wordSum = 0;
    for (std::size_t at = 0; at < image.size(); at += 2)
      wordSum = static_cast<uint16_t>(wordSum + (image[at] | image[at + 1] << 8));
    EXPECT_EQ(verify[8] | verify[9] << 8, wordSum);
    const std::vector<uint8_t> memory = chip_->ImageOut();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin()));
    return;
  }
  const Generation generation = GenerationOf(type);
  ASSERT_EQ(Isp().CompareISPPassword(generation, kShippedPassword), RETURN_OK);
  ASSERT_EQ(Isp().EnableErase(generation, static_cast<uint16_t>(variant.eraseStart),
                              static_cast<uint8_t>(variant.eraseCount)),
            RETURN_OK);
  ASSERT_EQ(Isp().GetEraseResult(generation), RETURN_OK);
  uint16_t sum = 0;
  ASSERT_EQ(Isp().GetCheckSum(generation, 0, 0, sum), RETURN_OK);
  EXPECT_EQ(sum, variant.blankSum) << "blank sum of " << model_;

  const std::vector<uint8_t> image = ImageFor(variant.checksumLength);
  const uint32_t startWord = ProgramStartWord(type);
  ASSERT_EQ(Isp().EnableProgram(generation, static_cast<uint16_t>(startWord),
                                static_cast<uint16_t>(variant.programBlocks)),
            RETURN_OK);
  for (uint32_t block = 0; block < variant.programBlocks; ++block) {
    // Converts the start word to a byte offset, then moves one report per block. For type 0-style
    // chips with start word 8, block 0 begins at byte 16.
    const std::size_t at = 2 * startWord + block * DataBytes();
    ASSERT_TRUE(Isp().SendData(std::span(image).subspan(at, DataBytes()))) << "block " << block;
    if (generation == Generation::kSecond) {
      ShortReport written{};
      ASSERT_TRUE(Isp().ReadData(written));
      // On the second generation each block is confirmed by a read whose byte 4 must be 0xFA.
      ASSERT_EQ(written[4], 0xFA) << "block " << block;
    }
  }
  ASSERT_EQ(Isp().GetCheckSum(generation, 0, 0, sum), RETURN_OK);
  // The byte sum covers the whole image, reset words included, cut to 16 bits.
  EXPECT_EQ(sum, static_cast<uint16_t>(std::accumulate(image.begin(), image.end(), 0u)));
  const std::vector<uint8_t> memory = chip_->ImageOut();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin())) << model_;
}

TEST_P(IspCommandsPerChipType, CodeOptionsAreWrittenAndReadBack) {
  const int type = Type();
  if (Is32Bit(type)) {
    ASSERT_EQ(Isp().EraseOptionArea64(), RETURN_OK);
    ASSERT_EQ(Isp().WriteOptionWord64({0x12, 0x34, 0xA5, 0xA5}), RETURN_OK);
    uint32_t wordA = 0, wordB = 0;
    ASSERT_EQ(Isp().GetFirmwareVersion64(wordA, wordB), RETURN_OK);
    // The option bytes 12 34 A5 A5 come back as the little-endian word 0xA5A53412.
    EXPECT_EQ(wordB, 0xA5A53412u);
    return;
  }
  const Generation generation = GenerationOf(type);
  ASSERT_EQ(Isp().CompareISPPassword(generation, kShippedPassword), RETURN_OK);
  ASSERT_EQ(Isp().SetEncryptionAlgorithm(generation, 0), RETURN_OK);
  // Byte 6 keeps every security bit set, so the options stay writable.
  ASSERT_EQ(Isp().SetCodeOption(generation, 0x44332211, 0x88FF6655), RETURN_OK);
  std::array<uint32_t, 2> words{};
  ASSERT_EQ(Isp().GetCodeOption(generation, words), RETURN_OK);
  EXPECT_EQ(words[0], 0x44332211u);
  EXPECT_EQ(words[1], 0x88FF6655u);
  // First-generation types that have an option page also read it back, and its first word must
  // match.
  if (generation == Generation::kFirst && sim::isp::HasOptionPage(type)) {
    std::array<uint32_t, 4> page{};
    ASSERT_EQ(Isp().GetCodeOption(page), RETURN_OK);
    EXPECT_EQ(page[0], 0x44332211u);
  }
}

TEST_P(IspCommandsPerChipType, ReturnUserModeEndsTheBootFirmware) {
  const int type = Type();
  ASSERT_EQ(Isp().ReturnUserMode(GenerationOf(type)), RETURN_OK);
  uint32_t version = 0;
  // Once in user mode the chip no longer answers boot commands, so the header check of the next
  // one fails.
  EXPECT_EQ(Isp().GetFirmwareVersion(Generation::kFirst, version), RETURN_HEADER_FAILED);
}

INSTANTIATE_TEST_SUITE_P(AllChipTypes, IspCommandsPerChipType,
                         ::testing::Range(0, chips::kChipTypeCount),
                         [](const ::testing::TestParamInfo<int>& type) {
                           // Names each instance after its type number and the model used for it,
                           // for example "Type6_" followed by that model's name.
                           return "Type" + std::to_string(type.param) + "_" +
                                  OneModelPerChipType()[static_cast<std::size_t>(type.param)];
                         });

}  // namespace
}  // namespace nvkit::test
