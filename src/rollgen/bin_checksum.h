// Checksum of the BIN file: 8-bit chips sum bytes, 32-bit chips sum 16-bit little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rollgen/word_size.h"

namespace nvkit::rollgen {

// Over the first `romSize` bytes of `image`. In 32-bit mode the words start at the even offsets
// below `romSize`; with an odd size the last word takes its high byte from the image beyond.
uint16_t BinChecksum(std::span<const uint8_t> image, std::size_t romSize, WordSize wordSize);

}  // namespace nvkit::rollgen
