/*
 * Checks ParseMode and WordSizeOfChip. A mode word is 0 or F for the fill byte, optionally
 * followed by RC for the rolling code or RW for text images, in any case, and the empty word means
 * F alone. A chip name starting with NVQ8 or QTX, in any case, is 8-bit, and the other names here
 * are 32-bit.
 */
#include "rollgen/mode.h"

#include <gtest/gtest.h>

#include "rollgen/word_size.h"

namespace nvkit::rollgen {
namespace {

TEST(Mode, EveryWordInAnyCase) {
  struct Case {
    const char* word;
    uint8_t fill;
    Extra extra;
  };
  const Case cases[] = {
      {"", 0xFF, Extra::None},           {"0", 0x00, Extra::None},
      {"F", 0xFF, Extra::None},          {"f", 0xFF, Extra::None},
      {"0RC", 0x00, Extra::RollingCode}, {"frc", 0xFF, Extra::RollingCode},
      {"0rW", 0x00, Extra::TextImages},  {"frw", 0xFF, Extra::TextImages},
  };
  for (const Case& c : cases) {
    const std::optional<Mode> mode = ParseMode(c.word);
    ASSERT_TRUE(mode.has_value()) << c.word;
    EXPECT_EQ(mode->fillByte, c.fill) << c.word;
    EXPECT_EQ(mode->extra, c.extra) << c.word;
  }
}

TEST(Mode, UnknownWordsAreRefused) {
  // Refused: a doubled fill letter, a cut-off suffix, trailing letters, a leading space, a fill
  // other than 0 or F, and a suffix without its fill letter.
  for (const char* word : {"X", "00", "0R", "FRCX", " F", "1", "RC"}) {
    EXPECT_FALSE(ParseMode(word).has_value()) << word;
  }
}

TEST(WordSizeRule, NamePrefixInAnyCase) {
  struct Case {
    const char* chip;
    WordSize size;
  };
  const Case cases[] = {
      {"NVQ8A100", WordSize::EightBit},     {"nvq8a100", WordSize::EightBit},
      {"QTX200", WordSize::EightBit},       {"qtx", WordSize::EightBit},
      {"NVQ7A100", WordSize::ThirtyTwoBit}, {"NVM0001", WordSize::ThirtyTwoBit},
      {"XNVQ8", WordSize::ThirtyTwoBit},    {"", WordSize::ThirtyTwoBit},
  };
  // XNVQ8 shows the prefix must open the name, and the empty name falls to 32-bit.
  for (const Case& c : cases) EXPECT_EQ(WordSizeOfChip(c.chip), c.size) << c.chip;
}

}  // namespace
}  // namespace nvkit::rollgen
