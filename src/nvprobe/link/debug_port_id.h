// The debug ports this driver accepts, by the identification code the adapter reads: the same
// test for the connect and for the device detection of the Debug page.
#pragma once

#include <array>
#include <cstdint>

namespace nvkit::nvprobe {

// Compared after masking out the version (bits 28-31) and part-number variants (bits 17-19).
inline constexpr uint32_t kIdCodeMask = 0x0FF1FFFF;
inline constexpr std::array<uint32_t, 6> kAcceptedIdCodes{0x0BA01477, 0x0BA02477, 0x0BA11477,
                                                          0x0BA12477, 0x0BB11477, 0x0BC11477};
inline constexpr const char* kSwDpName = "ARM CoreSight SW-DP";

constexpr bool AcceptedIdCode(uint32_t idCode) {
  const uint32_t masked = idCode & kIdCodeMask;
  for (uint32_t accepted : kAcceptedIdCodes) {
    if (masked == accepted) return true;
  }
  return false;
}

}  // namespace nvkit::nvprobe
