// The ARMv6-M breakpoint unit (BPU) at 0xE0002000: four comparators on instruction addresses in
// the code region below 0x20000000, each matching the lower, upper or both halfwords of a word.
#pragma once

#include <array>
#include <cstdint>

#include "debug_registers.h"

namespace nvkit::sim {

class BreakpointUnit {
 public:
  uint32_t ReadRegister(uint32_t offset) const;
  void WriteRegister(uint32_t offset, uint32_t value);

  // True if an enabled comparator matches the instruction at `pc` (unit enabled).
  bool Matches(uint32_t pc) const;

 private:
  bool enabled_ = false;
  std::array<uint32_t, armv6m::fpb::kComparatorCount> comparators_{};
};

}  // namespace nvkit::sim
