/*
 * Resolves an address to a peripheral window by scanning a fixed table and returning the first
 * window whose 4 KiB range holds the address.
 */
#include "peripheral_map.h"

#include "debug_registers.h"
#include "flash_controller_regs.h"

namespace nvkit::sim {
namespace {

constexpr PeripheralWindow kWindows[] = {
    {Peripheral::kFlashController, NVFC_BASE},
    {Peripheral::kSystemControl, armv6m::kScsBase},
    {Peripheral::kWatchpointUnit, armv6m::kDwtBase},
    {Peripheral::kBreakpointUnit, armv6m::kFpbBase},
    {Peripheral::kRomTable, armv6m::kRomTableBase},
    // The trace units come last so that a target without them takes the windows before.
    {Peripheral::kInstrumentationTrace, armv6m::kItmBase},
    {Peripheral::kTracePort, armv6m::kTpiuBase},
};
constexpr std::size_t kTraceUnitWindows = 2;

static_assert(NVFC_WINDOW_SIZE == kPeripheralWindowSize);

}  // namespace

std::span<const PeripheralWindow> PeripheralWindows(bool withTraceUnits) {
  const std::span<const PeripheralWindow> all(kWindows);
  // Drops the two trailing trace-unit entries when the target has no trace units.
  return withTraceUnits ? all : all.first(all.size() - kTraceUnitWindows);
}

std::optional<PeripheralWindow> FindPeripheral(uint32_t address, bool withTraceUnits) {
  for (const PeripheralWindow& window : PeripheralWindows(withTraceUnits)) {
    // Unsigned wrap folds both bounds into one compare. 0xE000ED04 - 0xE000E000 = 0xD04 matches
    // the system control window, while an address below a base wraps high and fails.
    if (address - window.base < kPeripheralWindowSize) {
      return window;
    }
  }
  return std::nullopt;
}

}  // namespace nvkit::sim
