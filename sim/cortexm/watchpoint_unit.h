// The ARMv6-M data watchpoint and trace unit (DWT) at 0xE0001000: two comparators that match a
// data address range (read, write or both) or an instruction address, a cycle counter that
// counts one cycle per instruction, and the five 8-bit event counters (wrapping at 256), each
// counting while its DWT_CTRL enable is set. The target consults it only while DEMCR.DWTENA is
// set, as the architecture requires.
//
// The event counters follow a timing model of the emulated execution, kept cheap on purpose:
// - CPICNT: 2 extra cycles for every change of flow (an instruction that does not follow the one
//   before it at +2 or +4: a taken branch costs 3 cycles on this core). A branch to exactly
//   the next instruction goes unseen; the first instruction after the debugger moved PC counts.
// - LSUCNT: 1 extra cycle for every data transfer of a load or store (a word, halfword or byte
//   moved; LDM, STM, PUSH and POP make one per register).
// - SLEEPCNT: 1 cycle for every WFI or WFE: with no interrupt or event to wait for the core
//   wakes at once.
// - EXCCNT: never counts, as exceptions are not taken on this target.
// - FOLDCNT: never counts, as this core folds no instructions.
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
  // Counts one retired instruction at `pc` (cycle counter, PC sample register, CPICNT).
  void RetireInstruction(uint32_t pc);
  // A data transfer of a load or store (LSUCNT).
  void CountDataTransfer() { CountEvent(kLsuCounter, 1); }
  // Whether SLEEPCNT counts, so that the core looks for sleep instructions only then.
  bool CountsSleep() const { return Counting(kSleepCounter); }
  // A WFI or WFE (SLEEPCNT).
  void CountSleep() { CountEvent(kSleepCounter, 1); }

 private:
  // Event counters in register order.
  enum EventCounter : uint32_t {
    kCpiCounter,
    kExceptionCounter,
    kSleepCounter,
    kLsuCounter,
    kFoldCounter,
  };

  struct Comparator {
    uint32_t comp = 0;
    uint32_t mask = 0;
    uint32_t function = 0;
  };

  static bool Covers(const Comparator& comparator, uint32_t address, uint32_t size);
  bool Counting(EventCounter counter) const {
    return (control_ & (1u << (armv6m::dwt::kCtrlCpiEvtEnaShift + counter))) != 0;
  }
  void CountEvent(EventCounter counter, uint32_t cycles) {
    if (Counting(counter)) {
      eventCounters_[counter] = (eventCounters_[counter] + cycles) & armv6m::dwt::kEventCounterMask;
    }
  }

  uint32_t control_ = 0;
  uint32_t cycleCount_ = 0;
  uint32_t lastPc_ = 0xFFFFFFFF;
  std::array<Comparator, armv6m::dwt::kComparatorCount> comparators_{};
  std::array<uint32_t, armv6m::dwt::kEventCounterCount> eventCounters_{};
};

}  // namespace nvkit::sim
