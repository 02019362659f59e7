// AG_BpInfo and AG_BreakFunc: breakpoint bits in the attribute words of code addresses.
#include "run/breakpoint_list51.h"
#include "run/run_entry51.h"

namespace nvkit::nvprobe51 {
namespace {

// Query answers report only these three bits of the attribute word.
constexpr uint32_t kQueryMask = kAttrBreakEnabled | kAttrBreakDisabled | kAttrBreakReported;

AgBreakpoint* Head(Driver51& driver) {
  // Until the IDE hands over its list head, the list is treated as empty.
  AgBreakpoint** head = driver.Handovers().breakpointHead;
  return head != nullptr ? *head : nullptr;
}

void Replace(uint16_t& word, uint16_t clear, uint16_t set) {
  // For example, word 0x0005 with clear 0x0004 and set 0x0008 becomes 0x0009.
  word = static_cast<uint16_t>((word & ~clear) | set);
}

// Applies `change` to the attribute word of every execution breakpoint (enabled ones only
// when `enabledOnly`); the number of breakpoints seen.
template <typename Change>
uint32_t ForEachExecution(Driver51& driver, bool enabledOnly, Change change) {
  uint32_t count = 0;
  for (AgBreakpoint* bp = Head(driver); bp != nullptr; bp = bp->next) {
    // Only execution breakpoints are counted or changed; other kinds are skipped.
    if ((bp->flags & AG_BP_KIND_MASK) != AG_BP_EXECUTION) continue;
    if (enabledOnly && (bp->flags & AG_BP_ENABLED) == 0) continue;
    ++count;
    // An address without an attribute page is still counted but left unchanged.
    if (uint16_t* word = driver.Attributes().Find(bp->address)) change(*word);
  }
  return count;
}

}  // namespace

uint32_t BreakpointInfo(Driver51& driver, uint32_t type, uint32_t* address) {
  if (driver.Fatal()) return 0;
  if (type == AG_BPINFO_DISABLE_ALL) {
    return ForEachExecution(driver, true, [](uint16_t& word) {
      // Only enabled words move to disabled; other words stay as they are.
      if (word & kAttrBreakEnabled) Replace(word, kAttrBreakEnabled, kAttrBreakDisabled);
    });
  }
  if (type == AG_BPINFO_KILL_ALL) {
    return ForEachExecution(driver, false,
                            [](uint16_t& word) { Replace(word, kAttrBreakBits, 0); });
  }
  // Per-address types need an address with an attribute page; otherwise the answer is
  // AG_ATTR_NO_PAGE.
  uint16_t* word = address != nullptr ? driver.Attributes().Find(*address) : nullptr;
  if (word == nullptr) return AG_ATTR_NO_PAGE;
  switch (type) {
    case AG_BPINFO_QUERY:
    case AG_BPINFO_QUERY2:
      return *word & kQueryMask;
    case AG_BPINFO_ENABLE:
      if (*word & kAttrBreakDisabled) Replace(*word, kAttrBreakDisabled, kAttrBreakEnabled);
      return 0;
    case AG_BPINFO_DISABLE:
      if (*word & kAttrBreakEnabled) Replace(*word, kAttrBreakEnabled, kAttrBreakDisabled);
      return 0;
    case AG_BPINFO_KILL:
      Replace(*word, kAttrBreakBits, 0);
      return 0;
    case AG_BPINFO_SET:
      // Unlike ENABLE, SET marks the word enabled whatever its previous bits were.
      Replace(*word, kAttrBreakDisabled, kAttrBreakEnabled);
      return 0;
    default:
      return 0;
  }
}

AgBreakpoint* BreakFunction(Driver51& driver, uint32_t type, uint32_t* address, AgBreakpoint* bp) {
  if (driver.Fatal()) return nullptr;
  if (type == AG_BREAK_ACCEPT) {
    // Access breakpoints are refused by returning null; any other record is accepted by returning
    // it.
    return bp != nullptr && (bp->flags & AG_BP_KIND_MASK) == AG_BP_ACCESS ? nullptr : bp;
  }
  uint16_t* word = address != nullptr ? driver.Attributes().Find(*address) : nullptr;
  if (word == nullptr) return nullptr;
  switch (type) {
    case AG_BREAK_CHANGED:
    case AG_BREAK_ADDED:
      // An enabled record sets the enabled bit; a null or disabled record leaves the word marked
      // disabled.
      if (bp != nullptr && (bp->flags & AG_BP_ENABLED) != 0) {
        Replace(*word, kAttrBreakDisabled, kAttrBreakEnabled);
      } else {
        Replace(*word, kAttrBreakEnabled, kAttrBreakDisabled);
      }
      return bp;
    case AG_BREAK_DELETED:
      Replace(*word, kAttrBreakBits, 0);
      return bp;
    default:
      return bp;
  }
}

}  // namespace nvkit::nvprobe51
