// The conversion mode word: fill byte of unused ROM and what is produced beside the BIN file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nvkit::rollgen {

enum class Extra {
  None,         // "0", "F" and the omitted mode: the BIN file only
  RollingCode,  // "0RC", "FRC": also start the rolling-code generator
  TextImages,   // "0RW", "FRW": also the .WRT and .RED bit-text images
};

struct Mode {
  uint8_t fillByte;
  Extra extra;
};

// Case-blind; an empty word is the omitted mode (fill 0xFF). Nothing for an unknown word.
std::optional<Mode> ParseMode(std::string_view word);

}  // namespace nvkit::rollgen
