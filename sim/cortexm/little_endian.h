// Words in the target's byte order (the Cortex-M0 here is little-endian).
#pragma once

#include <cstdint>

namespace nvkit::sim {

inline uint32_t LoadLittleEndian32(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
}

inline void StoreLittleEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace nvkit::sim
