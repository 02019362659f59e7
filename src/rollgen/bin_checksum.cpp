/*
 * Adds up the ROM image either as bytes or as 16-bit little-endian words, and returns the low 16
 * bits of the 32-bit sum.
 */
#include "rollgen/bin_checksum.h"

namespace nvkit::rollgen {

uint16_t BinChecksum(std::span<const uint8_t> image, std::size_t romSize, WordSize wordSize) {
  uint32_t sum = 0;
  if (wordSize == WordSize::EightBit) {
    for (std::size_t i = 0; i < romSize; ++i) sum += image[i];
  } else {
    for (std::size_t i = 0; i < romSize; i += 2) {
      const uint32_t high = i + 1 < image.size() ? image[i + 1] : 0;
      sum += image[i] | (high << 8);
    }
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace nvkit::rollgen
