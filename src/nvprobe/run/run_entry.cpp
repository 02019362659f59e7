#include "run/run_entry.h"

#include <bit>
#include <cstdio>
#include <optional>

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "run/breakpoint_analysis.h"
#include "run/breakpoint_placement.h"
#include "run/run_control.h"
#include "settings/settings_change.h"

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kSerialNoBeepChannel = 3;
constexpr const char* kNotWhileExecutingText =
    "Operation not possible while the target device is executing.\nPlease stop the target to "
    "perform this operation.\n";
constexpr const char* kDisableAllFailedText =
    "It was not possible to disable all breakpoints.\nPlease stop the target to perform this "
    "operation.\n";
constexpr const char* kKillAllFailedText =
    "It was not possible to kill all breakpoints.\nPlease stop the target to perform this "
    "operation.\n";

}  // namespace

// Takes no entry-point mutex: a run holds this call for its whole length while memory accesses
// go on; the stop request (type 1) only sets an atomic flag. CloseIfFatal takes the mutex.
uint32_t GoStep(Driver& driver, uint32_t type, uint32_t count, uint32_t* address) {
  if (driver.Fatal()) return 0;
  SessionState& session = driver.Session();
  if (type == AG_GO_STOP) {
    session.stopRequest = true;
    driver.Run().SignalStopRequest();
    return 0;
  }
  if (session.debugState != nullptr) session.debugState->stop.cause = AG_STOP_NONE;
  switch (type) {
    case AG_GO_STEP:
      StepInstructions(driver, count);
      break;
    case AG_GO_UNTIL:
      RunUntilStop(driver, address != nullptr ? *address : kNoTemporary);
      break;
    case AG_GO_RUN:
      RunUntilStop(driver, kNoTemporary);
      break;
    default:
      break;
  }
  // Settings changed while the target ran wait for this halt.
  CarryOutPendingReconfiguration(driver);
  driver.CloseIfFatal();
  return 0;
}

namespace {

// The breakpoint bits of the attribute word at `address` go back to those of `word`; the other
// bits (the cache's valid bit among them, which the run thread clears) stay as they are now.
void RestoreBreakpointBits(MemoryImage& memory, uint32_t address, uint32_t word) {
  memory.ChangeAttributeWord(address, [word](uint16_t now) {
    return static_cast<uint16_t>((now & ~uint32_t{AG_ATTR_BP_MASK}) | (word & AG_ATTR_BP_MASK));
  });
}

AgBreakpoint* ExecutionRecordAt(Driver& driver, uint32_t address) {
  AgBreakpoint** head = driver.Session().breakpointHead;
  for (AgBreakpoint* bp = head != nullptr ? *head : nullptr; bp != nullptr; bp = bp->next) {
    if (Kind(*bp) == AG_BP_EXECUTION && bp->address == address) return bp;
  }
  return nullptr;
}

// While the target runs a changed breakpoint takes effect at once: re-analyse with it as the
// temporary record (recounting the comparators), then place or remove it.
bool ApplyWhileRunning(Driver& driver, AgBreakpoint& bp, bool place) {
  RunBookkeeping& run = driver.Run();
  std::lock_guard lock(run.placement);
  AgBreakpoint** head = driver.Session().breakpointHead;
  run.analysed = AnalysedList(run.temporary, head != nullptr ? *head : nullptr, bp.address);
  const uint32_t dwtFree = run.units.dwtComparators - std::popcount(run.dwt.traceMask);
  AnalyseBreakpoints(run.analysed, dwtFree, run.counts);
  if (place) return PlaceWhileRunning(driver, run, bp);
  // The IDE may clear the record's enabled flag before it calls: what is placed comes off all
  // the same (a record that is not placed is left alone by the removal).
  return RemoveWhileRunning(driver, run, bp);
}

uint32_t NewAttributeWord(uint32_t type, uint32_t word) {
  switch (type) {
    case AG_BPINFO_ENABLE:
      return (word & AG_ATTR_BP_DISABLED) != 0
                 ? (word & ~uint32_t{AG_ATTR_BP_DISABLED}) | AG_ATTR_BP_ENABLED
                 : word;
    case AG_BPINFO_DISABLE:
      return (word & AG_ATTR_BP_ENABLED) != 0
                 ? (word & ~uint32_t{AG_ATTR_BP_ENABLED}) | AG_ATTR_BP_DISABLED
                 : word;
    case AG_BPINFO_KILL:
      return word & ~uint32_t{AG_ATTR_BP_ENABLED | AG_ATTR_BP_DISABLED};
    default:  // set
      return (word & ~uint32_t{AG_ATTR_BP_DISABLED}) | AG_ATTR_BP_ENABLED;
  }
}

// The attribute word at `address` after `type`'s change, made under the memory image's lock;
// the word before, or empty when no page exists.
std::optional<uint16_t> ChangeBreakpointWord(MemoryImage& memory, uint32_t type, uint32_t address) {
  return memory.ChangeAttributeWord(address, [type](uint16_t word) {
    return static_cast<uint16_t>(NewAttributeWord(type, word));
  });
}

uint32_t ChangeOne(Driver& driver, uint32_t type, uint32_t address) {
  MemoryImage& memory = driver.Memory();
  if (type == AG_BPINFO_SET && !memory.AttributeWord(address)) {
    memory.AttributeBytes(address, true);
    memory.SetAttributeWords(address & ~1u, (address & 2) != 0 ? 2 : 4, 7);
  }
  const std::optional<uint16_t> before = ChangeBreakpointWord(memory, type, address);
  if (!before) return AG_ATTR_NO_PAGE;
  const uint32_t after = NewAttributeWord(type, *before);
  if (!driver.Session().running) return after;
  AgBreakpoint* bp = ExecutionRecordAt(driver, address);
  if (bp == nullptr) return after;
  const bool place = type == AG_BPINFO_SET || type == AG_BPINFO_ENABLE;
  if (!ApplyWhileRunning(driver, *bp, place)) {
    RestoreBreakpointBits(memory, address, *before);
    driver.ShowMessage(kNotWhileExecutingText, kErrorCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
    return *before;
  }
  return after;
}

// Disable all (5) or kill all (6): the number of execution records handled.
uint32_t ChangeAll(Driver& driver, uint32_t type) {
  AgBreakpoint** head = driver.Session().breakpointHead;
  const uint32_t change = type == AG_BPINFO_DISABLE_ALL ? AG_BPINFO_DISABLE : AG_BPINFO_KILL;
  uint32_t handled = 0;
  bool failed = false;
  for (AgBreakpoint* bp = head != nullptr ? *head : nullptr; bp != nullptr; bp = bp->next) {
    if (Kind(*bp) != AG_BP_EXECUTION) continue;
    if (type == AG_BPINFO_DISABLE_ALL && !Enabled(*bp)) continue;
    const std::optional<uint16_t> before =
        ChangeBreakpointWord(driver.Memory(), change, bp->address);
    ++handled;
    if (driver.Session().running && !ApplyWhileRunning(driver, *bp, false)) {
      if (before) RestoreBreakpointBits(driver.Memory(), bp->address, *before);
      failed = true;
      continue;
    }
    bp->flags &= ~uint32_t{AG_BP_ENABLED};
  }
  if (failed) {
    driver.ShowMessage(type == AG_BPINFO_DISABLE_ALL ? kDisableAllFailedText : kKillAllFailedText,
                       kErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
  }
  return handled;
}

// Type 12: the breakpoint needs a hardware comparator the last analysis could not give it.
uint32_t NeedsHardware(Driver& driver, uint32_t address) {
  const std::optional<uint16_t> word = driver.Memory().AttributeWord(address);
  if (word && (*word & AG_ATTR_BP_ENABLED) != 0) return 1;
  return driver.Run().enabledComparators < driver.Run().counts.belowRam ? 1 : 0;
}

}  // namespace

uint32_t BreakpointInfo(Driver& driver, uint32_t type, uint32_t* address) {
  if (driver.Fatal()) return 0;
  const uint32_t at = address != nullptr ? *address : 0;
  uint32_t result = 0;
  switch (type) {
    case AG_BPINFO_QUERY:
    case AG_BPINFO_QUERY2: {
      const std::optional<uint16_t> word = driver.Memory().AttributeWord(at);
      result = word ? *word & AG_ATTR_BP_MASK : AG_ATTR_NO_PAGE;
      break;
    }
    case AG_BPINFO_DISABLE_ALL:
    case AG_BPINFO_KILL_ALL:
      result = ChangeAll(driver, type);
      break;
    case AG_BPINFO_ENABLE:
    case AG_BPINFO_DISABLE:
    case AG_BPINFO_KILL:
    case AG_BPINFO_SET:
      result = ChangeOne(driver, type, at);
      break;
    case AG_BPINFO_NEEDS_HARDWARE:
      result = NeedsHardware(driver, at);
      break;
    default:
      break;
  }
  driver.CloseIfFatal();
  return result;
}

AgBreakpoint* BreakFunction(Driver& driver, uint32_t type, uint32_t* address, AgBreakpoint* bp) {
  if (driver.Fatal()) return nullptr;
  if (type == AG_BREAK_ACCEPT) {
    if (!driver.Session().running) return bp;
    driver.RecordError(kStatusTargetExecuting);
    driver.PrintPendingError();
    return AG_BREAK_REFUSED;
  }
  const bool changed = type == AG_BREAK_CHANGED || type == AG_BREAK_ADDED;
  if (bp == nullptr || (!changed && type != AG_BREAK_DELETED)) return bp;
  const uint32_t at = address != nullptr ? *address : bp->address;
  MemoryImage& memory = driver.Memory();
  if (memory.AttributeBytes(at, true) == nullptr) return nullptr;
  const bool set = changed && Enabled(*bp);
  const std::optional<uint16_t> before = ChangeBreakpointWord(
      memory, set ? AG_BPINFO_SET : (changed ? AG_BPINFO_DISABLE : AG_BPINFO_KILL), at);
  if (driver.Session().running && Kind(*bp) == AG_BP_EXECUTION &&
      !ApplyWhileRunning(driver, *bp, set)) {
    if (before) RestoreBreakpointBits(memory, at, *before);
    driver.RecordError(kStatusTargetExecuting);
    driver.PrintPendingError();
  }
  driver.CloseIfFatal();
  return bp;
}

uint32_t Serial(Driver& driver, uint32_t type, uint32_t channel, const void* data, uint32_t value) {
  SessionLock lock(driver.EntryMutex());
  if (driver.Fatal()) return 0;
  SessionState& session = driver.Session();
  AgSerialRecord record{channel, data, 0, 0, value};
  switch (type) {
    case AG_SERIAL_WINDOW1:
    case AG_SERIAL_WINDOW2:
      platform::SendMessage(session.mainWindow, session.messageNumber,
                            type == AG_SERIAL_WINDOW1 ? AG_WPARAM_SERIAL1 : AG_WPARAM_SERIAL2,
                            reinterpret_cast<intptr_t>(&record));
      return 0;
    case AG_SERIAL_BEEP:
      if (channel != kSerialNoBeepChannel) std::fputc('\a', stderr);
      return 0;
    case AG_SERIAL_NOTIFY:
      record.kind = 1;
      return session.notify != nullptr
                 ? static_cast<uint32_t>(session.notify(AG_NOTIFY_SERIAL, &record))
                 : 0;
    default:
      return 0;
  }
}

}  // namespace nvkit::nvprobe
