// The .WRT/.RED bit-text images: one record per ROM word, a 16-digit binary record index and the
// word's bits, most significant first, each record ending in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rollgen/word_size.h"

namespace nvkit::rollgen {

inline constexpr std::size_t kIndexDigits = 16;

// 26 characters a record in 8-bit mode, 50 in 32-bit mode (little-endian words; a trailing
// partial word is dropped). The index counts in 16 bits.
std::string FormatTextImage(std::span<const uint8_t> bin, WordSize wordSize);
// Reads the records back and sums them in 16 bits: each byte in 8-bit mode, the low and high
// halves of each word in 32-bit mode. Nothing if a record is not in the written form.
std::optional<uint16_t> SumOfTextImage(std::string_view text, WordSize wordSize);
// "SUM=%X\r\n".
std::string SumLine(uint16_t sum);

}  // namespace nvkit::rollgen
