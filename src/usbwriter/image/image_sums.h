// The two checksums of an image: the byte sum (8-bit chip types) and the sum of little-endian
// 16-bit words (32-bit chip types).
#pragma once

#include <cstdint>
#include <span>

namespace nvkit::usbwriter::image {

// Sum of the bytes; the tool shows and compares its low 16 bits.
uint32_t ImageByteSum(std::span<const uint8_t> data);
// Sum of the little-endian 16-bit words, modulo 65536; an odd last byte counts as a low byte.
uint16_t ImageWordSum(std::span<const uint8_t> data);

}  // namespace nvkit::usbwriter::image
