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
};

static_assert(NVFC_WINDOW_SIZE == kPeripheralWindowSize);

}  // namespace

std::span<const PeripheralWindow> PeripheralWindows() {
  return kWindows;
}

std::optional<PeripheralWindow> FindPeripheral(uint32_t address) {
  for (const PeripheralWindow& window : kWindows) {
    if (address - window.base < kPeripheralWindowSize) {
      return window;
    }
  }
  return std::nullopt;
}

}  // namespace nvkit::sim
