// The ARMv6-M data watchpoint and trace unit (DWT) at 0xE0001000: two comparators that match a
// data address range (read, write or both) or an instruction address, and a cycle counter that
// counts one cycle per instruction. The target consults it only while DEMCR.DWTENA is set, as the
// architecture requires.
#pragma once

#include <array>
#include <cstdint>

#include "debug_registers.h"

namespace nvkit::sim {

class WatchpointUnit {
 public:
  // FUNCTIONn reads clear its MATCHED bit, as in hardware.
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);

  // A data access of `size` bytes at `address`; true if an enabled comparator matched (its
  // MATCHED bit is then set).
  bool MatchDataAccess(uint32_t address, uint32_t size, bool write);
  // Instruction-address comparators; true (and MATCHED set) on a match.
  bool MatchInstruction(uint32_t pc);
  // Counts one retired instruction at `pc` (cycle counter, PC sample register).
  void RetireInstruction(uint32_t pc);

 private:
  struct Comparator {
    uint32_t comp = 0;
    uint32_t mask = 0;
    uint32_t function = 0;
  };

  static bool Covers(const Comparator& comparator, uint32_t address, uint32_t size);

  uint32_t control_ = 0;
  uint32_t cycleCount_ = 0;
  uint32_t lastPc_ = 0xFFFFFFFF;
  std::array<Comparator, armv6m::dwt::kComparatorCount> comparators_{};
};

}  // namespace nvkit::sim
