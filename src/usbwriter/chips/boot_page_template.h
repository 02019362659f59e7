// The option page the tool writes into a chip of type 8 (words 0xF00-0xFFF): the chip's boot
// program and the USB descriptors of its ISP firmware, then 16 bytes of code options that the
// programming run fills from the device and the image.
#pragma once

#include <array>
#include <cstdint>

namespace nvkit::usbwriter::chips {

inline constexpr uint32_t kBootPageWordAddress = 0xF00;
inline constexpr std::size_t kBootPageBytes = 512;
inline constexpr std::size_t kBootPageFixedBytes = 496;

// The whole page; its last 16 bytes are 0xFF (filled per device).
const std::array<uint8_t, kBootPageBytes>& BootPageTemplate();

}  // namespace nvkit::usbwriter::chips
