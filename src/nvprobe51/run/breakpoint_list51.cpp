/*
 * Walks the IDE's breakpoint list for the go sequence: counts enabled breakpoints by kind, finds
 * them by code offset, and places or removes them in the adapter one command at a time.
 * RunBreakpointPass keeps the driver's install depth, so a second install or remove in a row does
 * nothing. It skips the adapter whenever conditional or access breakpoints exist.
 * CheckBreakpointAtPc decides, one instruction at a time, whether the stepping loop stops.
 */
#include "run/breakpoint_list51.h"

#include <fmt/format.h>

namespace nvkit::nvprobe51 {
namespace {

uint16_t CodeOffset(uint32_t address) {
  // Only the low 16 bits are compared, so a tagged address and a bare one match.
  return static_cast<uint16_t>(address & 0xFFFF);
}

AgBreakpoint* Head(Driver51& driver) {
  AgBreakpoint** head = driver.Handovers().breakpointHead;
  return head != nullptr ? *head : nullptr;
}

}  // namespace

bool IsEnabledExecution(const AgBreakpoint& bp) {
  return (bp.flags & AG_BP_ENABLED) != 0 && (bp.flags & AG_BP_KIND_MASK) == AG_BP_EXECUTION;
}

BreakpointCounts CountBreakpoints(const AgBreakpoint* head) {
  BreakpointCounts counts;
  for (const AgBreakpoint* bp = head; bp != nullptr; bp = bp->next) {
    if ((bp->flags & AG_BP_ENABLED) == 0) continue;
    const uint32_t kind = bp->flags & AG_BP_KIND_MASK;
    if (kind == AG_BP_EXECUTION) ++counts.execution;
    // Access breakpoints count as conditional.
    if (kind == AG_BP_CONDITIONAL || kind == AG_BP_ACCESS) ++counts.conditional;
  }
  return counts;
}

AgBreakpoint* EnabledExecutionAt(AgBreakpoint* head, uint32_t address) {
  for (AgBreakpoint* bp = head; bp != nullptr; bp = bp->next) {
    if (IsEnabledExecution(*bp) && CodeOffset(bp->address) == CodeOffset(address)) return bp;
  }
  return nullptr;
}

bool PlaceBreakpoint(Driver51& driver, Pass pass, uint32_t address) {
  const Command51& command =
      pass == Pass::kInstall ? command51::kSetBreakpoint : command51::kRemoveBreakpoint;
  if (driver.Link().SendParamCommand(command, CodeOffset(address))) return true;
  if (pass == Pass::kRemove) {
    driver.ShowMessage("Send \"Remove BP\" command failed!");
  } else if (driver.Link().BreakpointLimit() != 0) {
    driver.ShowMessage(
        fmt::format("Send \"Set BP\" command failed! Please check BP number must "
                    "less than or equal to {}.",
                    driver.Link().BreakpointLimit()));
  }
  driver.SetFatal();
  return false;
}

bool RunBreakpointPass(Driver51& driver, Pass pass, uint32_t goTarget) {
  AgBreakpoint* head = Head(driver);
  driver.Counts() = CountBreakpoints(head);
  int& depth = driver.InstallDepth();
  const int wanted = pass == Pass::kInstall ? 1 : 0;
  // Depth 1 means installed, so a second install in a row returns true at once.
  if (depth == wanted) return true;
  depth = wanted;
  // The depth is updated even when the adapter is skipped, so the matching remove is skipped as
  // well.
  if (driver.Counts().AnyConditional()) return true;
  for (AgBreakpoint* bp = head; bp != nullptr; bp = bp->next) {
    if (!IsEnabledExecution(*bp)) continue;
    // A breakpoint at the go target is recorded, which makes the go step instead of run.
    if (goTarget != kNoGoTarget && CodeOffset(bp->address) == CodeOffset(goTarget)) {
      driver.TargetBreakpoint() = bp;
    }
    // The pass stops at the first failed command, and breakpoints placed before it stay placed.
    if (!PlaceBreakpoint(driver, pass, bp->address)) return false;
  }
  return true;
}

CheckResult CheckBreakpointAtPc(Driver51& driver) {
  AgBreakpoint* bp = EnabledExecutionAt(Head(driver), driver.CurrentPc());
  if (bp == nullptr) return CheckResult::kContinue;
  // A count of 3 passes twice (3 to 2 to 1) and stops on the third hit.
  if (bp->count > 1) {
    --bp->count;
    return CheckResult::kContinue;
  }
  if (bp->command != nullptr) {
    // A breakpoint with a command runs it and continues without stopping.
    driver.RunIdeCommand(bp->command);
    return CheckResult::kContinue;
  }
  return CheckResult::kStop;
}

}  // namespace nvkit::nvprobe51
