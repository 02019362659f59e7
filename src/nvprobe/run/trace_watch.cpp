// Trace watchpoints take DWT comparators the breakpoints leave free, from the highest-numbered
// down; defining one twice (same address and size) raises its hit counter, and a remove lowers
// it before the comparator is freed.
#include "run/trace_watch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "run/debug_units.h"

namespace nvkit::nvprobe {
namespace {

// DWT FUNCTION: sample the PC and the data value through the ITM on a read or a write.
constexpr uint32_t kTraceFunction = 0x3;

int32_t Refuse(AgTraceWatch* watch, const char* text) {
  std::snprintf(watch->message, sizeof(watch->message), "%s", text);
  return AG_WATCH_REFUSED;
}

bool UsesVirtualRegisters(Driver& driver, const AgTraceWatch* watch) {
  const AgDebugState* state = driver.Session().debugState;
  return state != nullptr && state->usesVirtualRegisters != nullptr &&
         state->usesVirtualRegisters(watch->operand) != 0;
}

uint32_t SizeBits(uint32_t size) {
  return static_cast<uint32_t>(std::countr_zero(size));
}

// The trace watchpoint on `address` with `size`, if one is defined.
std::optional<uint32_t> FindTraceWatch(const RunBookkeeping& run, uint32_t address, uint32_t size) {
  for (uint32_t i = 0; i < kMaxDwtComparators; ++i) {
    if ((run.dwt.traceMask & (1u << i)) != 0 && run.dwt.address[i] == address &&
        run.dwt.mask[i] == SizeBits(size)) {
      return i;
    }
  }
  return std::nullopt;
}

// The highest-numbered comparator neither breakpoints nor trace watchpoints use.
std::optional<uint32_t> FreeComparator(const RunBookkeeping& run) {
  const uint32_t used = run.dwt.breakpointMask | run.dwt.traceMask;
  for (uint32_t i = std::min(run.units.dwtComparators, kMaxDwtComparators); i-- > 0;) {
    if ((used & (1u << i)) == 0) return i;
  }
  return std::nullopt;
}

// COMP, MASK and FUNCTION in one block write; 0 or the port's status.
int WriteComparator(Driver& driver, uint32_t index) {
  const DwtComparators& dwt = driver.Run().dwt;
  const std::array<uint32_t, 3> words{dwt.address[index], dwt.mask[index], dwt.function[index]};
  std::array<uint8_t, 12> bytes{};
  std::memcpy(bytes.data(), words.data(), bytes.size());
  uint32_t at = driver.Run().units.DwtComparatorAddress(index);
  return driver.Ports().writeMemory(driver, &at, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

int32_t DefineTraceWatch(Driver& driver, AgTraceWatch* watch) {
  if (watch == nullptr) return AG_WATCH_REFUSED;
  if ((driver.Options().traceFlags & kTraceEnable) == 0) return Refuse(watch, "Trace is disabled!");
  if (UsesVirtualRegisters(driver, watch)) return Refuse(watch, "VTREGs not supported!");
  if (watch->size != 1 && watch->size != 2 && watch->size != 4) {
    return Refuse(watch, "Requested size not supported!");
  }
  if (watch->address % watch->size != 0) return Refuse(watch, "Invalid alignment!");
  RunBookkeeping& run = driver.Run();
  std::lock_guard lock(run.placement);
  if (const auto defined = FindTraceWatch(run, watch->address, watch->size)) {
    ++run.dwt.hits[*defined];
    return AG_WATCH_DONE;
  }
  // Without the debug units there is no comparator to give.
  const std::optional<uint32_t> free =
      driver.LocateDebugUnits() ? FreeComparator(run) : std::nullopt;
  if (!free) return Refuse(watch, "Too many watchpoints defined!");
  run.dwt.address[*free] = watch->address;
  run.dwt.mask[*free] = SizeBits(watch->size);
  run.dwt.function[*free] = kTraceFunction;
  if (const int status = WriteComparator(driver, *free); status != 0) {
    return Refuse(watch, StatusText(static_cast<uint32_t>(status)));
  }
  run.dwt.traceMask |= 1u << *free;
  run.dwt.hits[*free] = 0;
  return AG_WATCH_DONE;
}

int32_t RemoveTraceWatch(Driver& driver, AgTraceWatch* watch) {
  if (watch == nullptr) return AG_WATCH_REFUSED;
  RunBookkeeping& run = driver.Run();
  std::lock_guard lock(run.placement);
  const std::optional<uint32_t> index = FindTraceWatch(run, watch->address, watch->size);
  if (!index) return Refuse(watch, "Watchpoint not found!");
  if (run.dwt.hits[*index] > 0) {
    --run.dwt.hits[*index];
    return AG_WATCH_DONE;
  }
  if (const int status = WriteTargetWord(driver, run.units.DwtFunctionAddress(*index), 0);
      status != 0) {
    return Refuse(watch, StatusText(static_cast<uint32_t>(status)));
  }
  run.dwt.function[*index] = 0;
  run.dwt.traceMask &= ~(1u << *index);
  return AG_WATCH_DONE;
}

}  // namespace nvkit::nvprobe
