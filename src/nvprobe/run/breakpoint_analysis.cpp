/*
 * Checks, before a run, whether the enabled breakpoints fit this target, and builds the list that
 * arming and halt evaluation walk. AnalysedList puts the temporary run-to record ahead of the
 * IDE's chain. AnalyseBreakpoints then counts each enabled record into BreakpointCounts. It
 * returns an AnalysisResult at the first refused shape or when there are too many code
 * comparators, and checks conditionals and DWT capacity only after the whole list is counted.
 * AnalysisMessage turns a non-zero result into the text shown to the user.
 */
#include "run/breakpoint_analysis.h"

#include <bit>

namespace nvkit::nvprobe {
namespace {

// The largest watched size as a power of two: 15 allows up to 32768 bytes, the n = 0..15 in the
// shape message.
constexpr uint32_t kMaxWatchLog2 = 15;

// An access breakpoint's condition: plain (no condition, kind 1 or 11), or a comparison of the
// watched value with a constant. ARMv6-M's DWT has no data value comparator, so a value match is
// refused like any other shape this core cannot watch.
bool PlainCondition(const AgExpression* condition) {
  return condition == nullptr || condition->kind == AG_EXPR_CONSTANT ||
         condition->kind == AG_EXPR_ACCESS;
}

// False for a shape the DWT cannot watch.
bool CountAccess(AgBreakpoint& bp, BreakpointCounts& counts) {
  // For example, size 8 at 0x20000004 is refused because 0x20000004 % 8 = 4, and size 0x10000 is
  // refused because countr_zero gives 16.
  const uint32_t size = bp.accessSize;
  if (size == 0 || !std::has_single_bit(size) || std::countr_zero(size) > int{kMaxWatchLog2} ||
      bp.address % size != 0) {
    return false;
  }
  // Counted before the condition test, so a record refused for its condition still shows in
  // counts.access.
  ++counts.access;
  if (PlainCondition(bp.condition)) {
    // A plain access breakpoint arms without value matching, so the flag is cleared on the record
    // itself.
    bp.matchFlags &= static_cast<uint8_t>(~AG_BP_VALUE_MATCH);
    counts.dwtNeeded += 1;
    return true;
  }
  return false;
}

}  // namespace

bool Enabled(const AgBreakpoint& bp) {
  return (bp.flags & AG_BP_ENABLED) != 0;
}

uint32_t Kind(const AgBreakpoint& bp) {
  return bp.flags & AG_BP_KIND_MASK;
}

const char* AnalysisMessage(uint32_t result) {
  switch (result) {
    case kAnalysisConditional:
      return "This target device does not support conditional breakpoints!\nPlease remove all "
             "conditional breakpoints and start again.";
    case kAnalysisWatchpoints:
      return "This target device does not support all the defined watchpoints!\nPlease reduce "
             "the number of watchpoints and start again.";
    case kAnalysisWatchShape:
      return "This target device supports only the following watchpoints:\n     size = 2^n; n = "
             "0..15\n     start must be 2^n aligned\n     with optional value match\nPlease "
             "change the watchpoint definitions and start again.";
    case kAnalysisBreakpoints:
      return "This target device does not support all the defined breakpoints!\nPlease reduce "
             "the number of breakpoints and start again.\n";
    default:
      return "";
  }
}

std::vector<AgBreakpoint*> AnalysedList(AgBreakpoint& temporaryRecord, AgBreakpoint* head,
                                        uint32_t temporary) {
  std::vector<AgBreakpoint*> list;
  if (temporary != kNoTemporary) {
    // The placement fields of the previous temporary record survive the reset, so the state
    // written during the last arming is kept.
    const uint8_t softwareKind = temporaryRecord.softwareKind;
    const uint8_t softwareLength = temporaryRecord.softwareLength;
    const uint8_t comparator = temporaryRecord.comparator;
    temporaryRecord = AgBreakpoint{};
    temporaryRecord.softwareKind = softwareKind;
    temporaryRecord.softwareLength = softwareLength;
    temporaryRecord.comparator = comparator;
    temporaryRecord.address = temporary;
    // A count of 1 makes the first hit stop. The record is disabled when an enabled execution
    // breakpoint already sits at the same address, so that address is armed only once and the
    // user's record reports the hit.
    temporaryRecord.count = 1;
    temporaryRecord.number = 0xFFFF;
    temporaryRecord.flags = AG_BP_EXECUTION | AG_BP_ENABLED;
    for (AgBreakpoint* bp = head; bp != nullptr; bp = bp->next) {
      if (Enabled(*bp) && Kind(*bp) == AG_BP_EXECUTION && bp->address == temporary) {
        temporaryRecord.flags &= ~static_cast<uint32_t>(AG_BP_ENABLED);
      }
    }
    list.push_back(&temporaryRecord);
  }
  for (AgBreakpoint* bp = head; bp != nullptr; bp = bp->next) list.push_back(bp);
  return list;
}

uint32_t AnalyseBreakpoints(const std::vector<AgBreakpoint*>& list, uint32_t dwtFree,
                            BreakpointCounts& counts) {
  counts = BreakpointCounts{};
  for (AgBreakpoint* bp : list) {
    if (!Enabled(*bp)) continue;
    switch (Kind(*bp)) {
      case AG_BP_EXECUTION:
        ++counts.execution;
        // Below kRamStart only an FPB comparator can break. With kMaxCodeComparators at 4, a fifth
        // such breakpoint returns kAnalysisBreakpoints at once.
        if (bp->address < kRamStart) {
          if (++counts.belowRam > kMaxCodeComparators) return kAnalysisBreakpoints;
        } else {
          // A RAM address allows a BKPT, so this turns on software placement for the whole run.
          counts.software = true;
        }
        break;
      case AG_BP_CONDITIONAL:
        ++counts.conditional;
        break;
      case AG_BP_ACCESS:
        if (!CountAccess(*bp, counts)) return kAnalysisWatchShape;
        break;
      default:
        break;
    }
  }
  // Conditional breakpoints are reported only after every record was counted, so a shape or
  // comparator-count refusal from the loop wins over them.
  if (counts.conditional != 0) return kAnalysisConditional;
  if (counts.dwtNeeded > dwtFree) return kAnalysisWatchpoints;
  return kAnalysisOk;
}

}  // namespace nvkit::nvprobe
