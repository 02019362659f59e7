// Bit fields of xPSR and FPSCR that the register window shows as items of their own.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <optional>

namespace nvkit::nvprobe {

struct RegisterField {
  uint32_t mask;  // within the register
  uint32_t shift;
  bool inFpscr;  // else xPSR

  uint32_t Extract(uint32_t word) const { return (word & mask) >> shift; }
  // The word with the field set to `value` (cut to the field), other bits kept.
  uint32_t Insert(uint32_t word, uint32_t value) const {
    return (word & ~mask) | ((value << shift) & mask);
  }
};

// The byte of a system-register item (0x20 BASEPRI, 0x21 PRIMASK, 0x22 FAULTMASK, 0x23 CONTROL).
uint8_t RgARMCM::*SystemByteOf(uint16_t number);

// The field an item number stands for (0x101-0x109 of xPSR, 0x801-0x80E of FPSCR).
std::optional<RegisterField> FieldOf(uint16_t number);

}  // namespace nvkit::nvprobe
