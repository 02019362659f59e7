// Where the memory-mapped peripherals of the simulated target sit: each owns a 4 KiB window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nvkit::sim {

enum class Peripheral {
  kFlashController,
  kSystemControl,
  kWatchpointUnit,
  kBreakpointUnit,
  kRomTable,
  kInstrumentationTrace,  // with trace units only
  kTracePort,             // with trace units only
};

struct PeripheralWindow {
  Peripheral peripheral;
  uint32_t base;
};

inline constexpr uint32_t kPeripheralWindowSize = 0x1000;

// Every window, for mapping them into the core's address space; the ITM and TPIU windows only
// `withTraceUnits`.
std::span<const PeripheralWindow> PeripheralWindows(bool withTraceUnits = false);

// The window holding `address`, or nothing.
std::optional<PeripheralWindow> FindPeripheral(uint32_t address, bool withTraceUnits = false);

}  // namespace nvkit::sim
