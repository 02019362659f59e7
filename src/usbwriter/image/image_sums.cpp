/*
 * Two sums over an image: a plain byte sum, and a sum of little-endian 16-bit words truncated to
 * 16 bits.
 */
#include "usbwriter/image/image_sums.h"

namespace nvkit::usbwriter::image {

uint32_t ImageByteSum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (const uint8_t byte : data) sum += byte;
  return sum;
}

uint16_t ImageWordSum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (std::size_t at = 0; at < data.size(); at += 2) {
    // Example: bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204.
    const uint32_t high = at + 1 < data.size() ? data[at + 1] : 0;
    sum += data[at] | high << 8;
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace nvkit::usbwriter::image
