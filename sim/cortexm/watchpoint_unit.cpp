/*
 * Holds the DWT registers and answers the target's per-instruction and per-access queries.
 * Register accesses decode the offset into control, cycle counter, PC sample, event counters or a
 * comparator's COMP, MASK and FUNCTION words, with unknown offsets reading as identification
 * words. The match functions set a comparator's MATCHED bit, which the next FUNCTION read clears,
 * and RetireInstruction keeps the last PC, which feeds the change-of-flow test and is what PCSR
 * returns.
 */
#include "watchpoint_unit.h"

#include "coresight_identity.h"

namespace nvkit::sim {

using namespace armv6m::dwt;

namespace {

// These fixed DWT_CTRL fields are ORed into every read and masked out of every write.
constexpr uint32_t kControlReadOnly =
    (kComparatorCount << kCtrlNumCompShift) | kCtrlNoTrcPkt | kCtrlNoExtTrig;
// A taken branch takes 3 cycles on this core, 2 more than a simple instruction.
constexpr uint32_t kChangeOfFlowExtraCycles = 2;

bool IsEventCounter(uint32_t offset) {
  // The counters sit at consecutive words from CPICNT to FOLDCNT; the % 4 check rejects offsets
  // inside a word.
  return offset >= kCpicnt && offset <= kFoldcnt && offset % 4 == 0;
}

bool IsComparatorRegister(uint32_t offset) {
  // Only positions up to FUNCTION within each comparator's stride count, so gaps after it fall
  // through to identification reads.
  return offset >= kComp0 && offset < kComp0 + kComparatorCount * kComparatorStride &&
         (offset - kComp0) % kComparatorStride <= kFunctionOffset;
}

}  // namespace

uint32_t WatchpointUnit::ReadRegister(uint32_t offset) {
  switch (offset) {
    case kCtrl:
      return kControlReadOnly | control_;
    case kCyccnt:
      return cycleCount_;
    case kPcsr:
      return lastPc_;
    default:
      break;
  }
  if (IsEventCounter(offset)) {
    // Word distance from CPICNT is the counter index, matching the EventCounter order.
    return eventCounters_[(offset - kCpicnt) / 4];
  }
  if (!IsComparatorRegister(offset)) {
    return ReadIdentificationWord(kDwtIdentity, offset).value_or(0);
  }
  Comparator& comparator = comparators_[(offset - kComp0) / kComparatorStride];
  switch ((offset - kComp0) % kComparatorStride) {
    case 0:
      return comparator.comp;
    case kMaskOffset:
      return comparator.mask;
    default: {
      // Any other in-range position is FUNCTION: the value is returned with MATCHED as it was,
      // then MATCHED is cleared so the next read shows it only after a new match.
      const uint32_t function = comparator.function;
      comparator.function &= ~kFunctionMatched;
      return function;
    }
  }
}

void WatchpointUnit::WriteRegister(uint32_t offset, uint32_t value) {
  if (offset == kCtrl) {
    control_ = value & ~kControlReadOnly & 0x0FFFFFFF;
    return;
  }
  if (offset == kCyccnt) {
    cycleCount_ = value;
    return;
  }
  if (IsEventCounter(offset)) {
    // Written values are cut to the counter width, keeping only their low bits.
    eventCounters_[(offset - kCpicnt) / 4] = value & kEventCounterMask;
    return;
  }
  if (!IsComparatorRegister(offset)) {
    return;
  }
  Comparator& comparator = comparators_[(offset - kComp0) / kComparatorStride];
  switch ((offset - kComp0) % kComparatorStride) {
    case 0:
      comparator.comp = value;
      break;
    case kMaskOffset:
      comparator.mask = value & 0x1F;
      break;
    default:
      comparator.function = value & kFunctionMask;
      break;
  }
}

bool WatchpointUnit::Covers(const Comparator& comparator, uint32_t address, uint32_t size) {
  // The mask is the log2 of the region size. For example comp 0x20000104 with mask 4 gives
  // 0x20000100 to 0x2000010F, which a 4-byte access at 0x2000010C overlaps.
  const uint32_t maskBits = comparator.mask > kMaxMaskBits ? kMaxMaskBits : comparator.mask;
  const uint64_t regionStart = comparator.comp & ~((1u << maskBits) - 1);
  const uint64_t regionEnd = regionStart + (uint64_t{1} << maskBits);
  // Overlap, not containment, counts; the 64-bit sums keep accesses near the top of memory from
  // wrapping.
  return address < regionEnd && uint64_t{address} + size > regionStart;
}

bool WatchpointUnit::MatchDataAccess(uint32_t address, uint32_t size, bool write) {
  bool matched = false;
  for (Comparator& comparator : comparators_) {
    const uint32_t function = comparator.function & kFunctionMask;
    // Every comparator is checked, not just the first hit, so each matching one gets its MATCHED
    // bit.
    const bool kindMatches = function == kFunctionReadWrite ||
                             (function == kFunctionWrite && write) ||
                             (function == kFunctionRead && !write);
    if (kindMatches && Covers(comparator, address, size)) {
      comparator.function |= kFunctionMatched;
      matched = true;
    }
  }
  return matched;
}

bool WatchpointUnit::MatchInstruction(uint32_t pc) {
  bool matched = false;
  for (Comparator& comparator : comparators_) {
    // An instruction match covers the 2 bytes of a Thumb halfword at pc.
    if ((comparator.function & kFunctionMask) == kFunctionPc && Covers(comparator, pc, 2)) {
      comparator.function |= kFunctionMatched;
      matched = true;
    }
  }
  return matched;
}

void WatchpointUnit::RetireInstruction(uint32_t pc) {
  // Unsigned subtraction: a backward branch wraps to a large value, and the first instruction
  // after construction gives an odd difference, so both count as a change of flow.
  const uint32_t advance = pc - lastPc_;
  if (advance != 2 && advance != 4) {
    CountEvent(kCpiCounter, kChangeOfFlowExtraCycles);
  }
  lastPc_ = pc;
  // One cycle per instruction, without the CPICNT extras, and only while CYCCNTENA is set; it
  // wraps at 2^32.
  if ((control_ & kCtrlCycCntEna) != 0) {
    ++cycleCount_;
  }
}

}  // namespace nvkit::sim
