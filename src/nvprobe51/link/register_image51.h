// The driver's copy of the 8051 CPU state, as the status reply carries it.
#pragma once

#include <array>
#include <cstdint>

namespace nvkit::nvprobe51 {

// Code-space addresses carry 0xFF in their top byte.
inline constexpr uint32_t kCodeSpaceTag = 0xFF000000;

struct RegisterImage51 {
  std::array<uint8_t, 16> registers{};  // 0-7: R0-R7 of the selected bank
  uint32_t pc = kCodeSpaceTag;
  std::array<uint8_t, 4> special{};  // S0-S3 (the adapter sends SP, PSW, B, ACC)
  uint8_t dptrLow = 0;
  uint8_t dptrHigh = 0;
  std::array<uint8_t, 8> extra{};
};

}  // namespace nvkit::nvprobe51
