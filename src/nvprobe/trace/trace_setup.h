// Programming the target's trace units from the trace settings: the DWT and ITM control values
// and the TPIU, ITM and DWT register writes, in their order.
#pragma once

#include <array>
#include <cstdint>

namespace nvkit::nvprobe {

class Driver;
struct DebugUnits;
struct DriverOptions;

// DWT_CTRL fields (ARMv7-M names) the set-up programs.
namespace dwtctrl {
inline constexpr uint32_t kCycCntEna = 1u << 0;
inline constexpr uint32_t kPostPresetShift = 1;  // bits 1-4
inline constexpr uint32_t kPostPresetMask = 0xF;
inline constexpr uint32_t kCycTap = 1u << 9;
inline constexpr uint32_t kSyncTapShift = 10;  // bits 10-11
inline constexpr uint32_t kPcSampleEna = 1u << 12;
inline constexpr uint32_t kExcTrcEna = 1u << 16;
inline constexpr uint32_t kCpiEvtEna = 1u << 17;
inline constexpr uint32_t kExcEvtEna = 1u << 18;
inline constexpr uint32_t kSleepEvtEna = 1u << 19;
inline constexpr uint32_t kLsuEvtEna = 1u << 20;
inline constexpr uint32_t kFoldEvtEna = 1u << 21;
inline constexpr uint32_t kCycEvtEna = 1u << 22;
}  // namespace dwtctrl

// Register offsets within the trace units.
namespace traceregs {
inline constexpr uint32_t kTpiuCurrentPortSize = 0x004;
inline constexpr uint32_t kTpiuPrescaler = 0x010;
inline constexpr uint32_t kTpiuPinProtocol = 0x0F0;
inline constexpr uint32_t kTpiuFormatterControl = 0x304;
inline constexpr uint32_t kItmLockAccess = 0xFB0;
inline constexpr uint32_t kItmTraceControl = 0xE80;
inline constexpr uint32_t kItmTraceEnable = 0xE00;
inline constexpr uint32_t kItmTracePrivilege = 0xE40;
inline constexpr uint32_t kDwtControl = 0x000;
inline constexpr uint32_t kCoresightLockKey = 0xC5ACCE55;
}  // namespace traceregs

// Cycle counter on, the PC-sample prescaler, the synchronisation tap for the core clock, and the
// trace and event-counter enables that `traceFlags` selects.
uint32_t DwtControlValue(uint32_t traceFlags, uint8_t pcSamplePrescaler, uint32_t coreClock);
// ITM enable, timestamps, synchronisation packets and trace bus ID 1, with the timestamp
// prescaler in bits 8-9.
uint32_t ItmTraceControlValue(uint8_t timestampPrescaler);

struct TraceRegisterWrite {
  uint32_t address;
  uint32_t value;
  bool operator==(const TraceRegisterWrite&) const = default;
};
inline constexpr std::size_t kTraceSetupWriteCount = 9;

// The set-up's writes in order: TPIU, then ITM (unlocked first), then DWT.
std::array<TraceRegisterWrite, kTraceSetupWriteCount> TraceSetupWrites(const DriverOptions& options,
                                                                       const DebugUnits& units);

// Programs the trace units of the connected target with the driver's settings: 0; 15 when the
// DWT, ITM or TPIU is missing (nothing written); 12 when the debug units cannot be looked up;
// else the status of the first write that fails. Once the units are known, the settings' trace
// flags become the ones in force.
uint32_t SetupTrace(Driver& driver);

}  // namespace nvkit::nvprobe
