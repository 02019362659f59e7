/*
 * Models the breakpoint unit's register window and its instruction-address match. ReadRegister and
 * WriteRegister serve word accesses to the window, and Matches is consulted before each
 * instruction runs. CTRL reports the comparator count and the enable bit. Comparator words are
 * stored masked to their defined fields. Any other offset reads the identification words, or zero.
 */
#include "breakpoint_unit.h"

#include "coresight_identity.h"

namespace nvkit::sim {

using namespace armv6m::fpb;

uint32_t BreakpointUnit::ReadRegister(uint32_t offset) const {
  if (offset == kCtrl) {
    return (kComparatorCount << kCtrlNumCodeShift) | (enabled_ ? kCtrlEnable : 0);
  }
  // Comparators sit in consecutive words from kComp0, so offset kComp0 + 8 selects comparator 2.
  if (offset >= kComp0 && offset < kComp0 + 4 * kComparatorCount) {
    return comparators_[(offset - kComp0) / 4];
  }
  return ReadIdentificationWord(kBpuIdentity, offset).value_or(0);
}

void BreakpointUnit::WriteRegister(uint32_t offset, uint32_t value) {
  if (offset == kCtrl) {
    // Writes take effect only with the KEY bit set.
    if ((value & kCtrlKey) != 0) {
      enabled_ = (value & kCtrlEnable) != 0;
    }
  } else if (offset >= kComp0 && offset < kComp0 + 4 * kComparatorCount) {
    comparators_[(offset - kComp0) / 4] =
        value & (kCompMatchUpper | kCompMatchLower | kCompAddressMask | kCompEnable);
  }
}

bool BreakpointUnit::Matches(uint32_t pc) const {
  if (!enabled_ || pc >= kCodeRegionEnd) {
    return false;
  }
  // Bit 1 of pc picks the halfword: pc 0x102 needs the upper-halfword match bit, pc 0x100 the
  // lower one.
  const uint32_t halfwordBit = (pc & 2) != 0 ? kCompMatchUpper : kCompMatchLower;
  for (const uint32_t comparator : comparators_) {
    if ((comparator & kCompEnable) != 0 && (comparator & halfwordBit) != 0 &&
        (comparator & kCompAddressMask) == (pc & kCompAddressMask)) {
      return true;
    }
  }
  return false;
}

}  // namespace nvkit::sim
