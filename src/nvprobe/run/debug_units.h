// The target's debug units as found at connect: the core's identification, the bases of the
// system control space, DWT, FPB, ITM and TPIU from the ROM table (0 where a unit is absent) and
// the comparator counts.
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

class TargetHost;

// Architected addresses and fields used by run control (ARMv6-M / CoreSight names).
namespace debugregs {
inline constexpr uint32_t kCpuid = 0xE000ED00;
inline constexpr uint32_t kDefaultRomTable = 0xE00FF000;
inline constexpr uint32_t kScsDfsrOffset = 0xD30;
inline constexpr uint32_t kDwtCtrlOffset = 0x000;
inline constexpr uint32_t kDwtCompOffset = 0x020;  // COMPn at 0x20 + 16n, MASKn +4, FUNCTIONn +8
inline constexpr uint32_t kDwtFunctionOffset = 0x028;
inline constexpr uint32_t kDwtComparatorStride = 0x10;
inline constexpr uint32_t kDwtFunctionMatched = 1u << 24;  // FUNCTIONn.MATCHED, cleared by a read
inline constexpr uint32_t kDwtNumCompShift = 28;
inline constexpr uint32_t kFpCtrlOffset = 0x000;
inline constexpr uint32_t kDfsrHalted = 1u << 0;
inline constexpr uint32_t kDfsrBkpt = 1u << 1;
inline constexpr uint32_t kDfsrDwtTrap = 1u << 2;
inline constexpr uint32_t kDfsrVCatch = 1u << 3;
inline constexpr uint32_t kDfsrExternal = 1u << 4;
inline constexpr uint32_t kDfsrAll = 0x1F;
}  // namespace debugregs

struct DebugUnits {
  uint32_t cpuid = 0;
  uint32_t scsBase = 0;
  uint32_t dwtBase = 0;
  uint32_t fpbBase = 0;
  uint32_t itmBase = 0;
  uint32_t tpiuBase = 0;
  uint32_t fpbComparators = 0;  // FP_CTRL.NUM_CODE
  uint32_t dwtComparators = 0;  // DWT_CTRL.NUMCOMP

  // "Cortex-M0 r0p0" from CPUID; "unknown (0x........)" for a part this driver does not name.
  std::string CoreName() const;
  uint32_t DfsrAddress() const { return scsBase + debugregs::kScsDfsrOffset; }
  // COMPn (MASKn and FUNCTIONn follow) and FUNCTIONn of DWT comparator `index`.
  uint32_t DwtComparatorAddress(uint32_t index) const {
    return dwtBase + debugregs::kDwtCompOffset + index * debugregs::kDwtComparatorStride;
  }
  uint32_t DwtFunctionAddress(uint32_t index) const {
    return dwtBase + debugregs::kDwtFunctionOffset + index * debugregs::kDwtComparatorStride;
  }
};

// Reads CPUID and walks the ROM table at `romTable` through the memory operations. False when a
// read fails or the table is not a ROM table; `units` then holds what was found so far.
bool DiscoverDebugUnits(TargetHost& host, uint32_t romTable, DebugUnits& units);

// One 32-bit word through the port's memory operations; 0 or the port's status.
int ReadTargetWord(TargetHost& host, uint32_t address, uint32_t& value);
int WriteTargetWord(TargetHost& host, uint32_t address, uint32_t value);

}  // namespace nvkit::nvprobe
