// Run control's bookkeeping of one session: the temporary breakpoint of a run to an address, the
// counts of the last breakpoint analysis, the FPB comparator images, the DWT comparators in use
// and the debug units found at connect. Reset at every connect.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "run/debug_units.h"

namespace nvkit::nvprobe {

inline constexpr uint32_t kMaxCodeComparators = 4;
inline constexpr uint32_t kMaxDwtComparators = 16;
inline constexpr uint32_t kRamStart = 0x20000000;
inline constexpr uint32_t kTraceStateRunning = 7;

// The comparator control image: 3 while armed, 2 when cleared (never sent; the adapter's
// comparator command enables the unit itself).
inline constexpr uint32_t kComparatorsArmed = 3;
inline constexpr uint32_t kComparatorsCleared = 2;

namespace fpcomp {
inline constexpr uint32_t kEnable = 1u << 0;
inline constexpr uint32_t kAddressMask = 0x1FFFFFFC;
inline constexpr uint32_t kMatchLower = 1u << 30;
inline constexpr uint32_t kMatchUpper = 1u << 31;
}  // namespace fpcomp

struct BreakpointCounts {
  uint32_t execution = 0;
  uint32_t belowRam = 0;  // need a hardware comparator
  uint32_t conditional = 0;
  uint32_t access = 0;
  uint32_t dwtNeeded = 0;
  bool software = false;  // some execution breakpoint lies in RAM
};

struct DwtComparators {
  uint32_t breakpointMask = 0;  // in use by access breakpoints
  uint32_t traceMask = 0;       // in use by trace watchpoints
  std::array<uint32_t, kMaxDwtComparators> hits{};
  std::array<uint32_t, kMaxDwtComparators> address{};
  std::array<uint32_t, kMaxDwtComparators> mask{};
  std::array<uint32_t, kMaxDwtComparators> function{};
};

struct RunBookkeeping {
  AgBreakpoint temporary{};
  // The temporary record followed by the IDE's list, as the last analysis walked it.
  std::vector<AgBreakpoint*> analysed;
  BreakpointCounts counts;
  uint32_t comparatorControl = kComparatorsCleared;
  std::array<uint32_t, kMaxCodeComparators> comparators{};
  uint32_t enabledComparators = 0;
  DwtComparators dwt;
  DebugUnits units;
  bool unitsFound = false;  // the units are looked up once per connection, at first need
  std::atomic<bool> updateWhileRunning{false};
  // kTraceStateRunning while a run or step with trace on shows so in the status line.
  std::atomic<uint32_t> traceState{0};
  // Keeps the run loop's arming and the breakpoint entry points apart.
  std::recursive_mutex placement;

  // The run loop waits between status polls here, so a stop request ends the wait at once.
  // True when `request` is set.
  bool WaitForStopRequest(const std::atomic<bool>& request, std::chrono::milliseconds gap) {
    if (request || gap.count() == 0) return request;
    std::unique_lock lock(stopMutex_);
    return stopSignal_.wait_for(lock, gap, [&request] { return request.load(); });
  }
  // After the stop request was set (another thread).
  void SignalStopRequest() {
    { std::lock_guard lock(stopMutex_); }
    stopSignal_.notify_all();
  }

  void Reset() {
    temporary = AgBreakpoint{};
    analysed.clear();
    counts = BreakpointCounts{};
    comparatorControl = kComparatorsCleared;
    comparators.fill(0);
    enabledComparators = 0;
    dwt = DwtComparators{};
    units = DebugUnits{};
    unitsFound = false;
    updateWhileRunning = false;
  }

 private:
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
};

}  // namespace nvkit::nvprobe
