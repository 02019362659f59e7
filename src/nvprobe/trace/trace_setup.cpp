/*
 * Turns the driver's trace settings into register values for the DWT, ITM and TPIU and writes them
 * to the target in a fixed order. DwtControlValue and ItmTraceControlValue build the two control
 * words, and TraceSetupWrites places them, with the TPIU port settings, at the unit base
 * addresses. SetupTrace locates the units, records the trace flags in force and performs the nine
 * writes, stopping at the first that fails.
 */
#include "trace/trace_setup.h"

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "run/debug_units.h"

namespace nvkit::nvprobe {
namespace {

// traceFlags bits and the DWT_CTRL enables they select.
struct FlagToControl {
  uint32_t flag;
  uint32_t control;
};
// Each listed traceFlags bit ORs in exactly one DWT_CTRL enable; flag bits not in this table add
// nothing.
constexpr std::array<FlagToControl, 8> kFlagControls{{
    {0x004, dwtctrl::kPcSampleEna},
    {0x010, dwtctrl::kExcTrcEna},
    {0x020, dwtctrl::kCpiEvtEna},
    {0x040, dwtctrl::kExcEvtEna},
    {0x080, dwtctrl::kSleepEvtEna},
    {0x100, dwtctrl::kLsuEvtEna},
    {0x200, dwtctrl::kFoldEvtEna},
    {0x400, dwtctrl::kCycEvtEna},
}};

constexpr uint32_t kPcSampleBase1024 = 0x10;  // pcSamplePrescaler bit 4
constexpr uint32_t kFastClock = 0x10000000;
constexpr uint32_t kMediumClock = 0x4000000;
constexpr uint32_t kItmTraceControlBase = 0x1000D;  // ITMENA, TSENA, SYNCENA, trace bus ID 1
constexpr uint32_t kItmTimestampShift = 8;
constexpr uint32_t kSwoPrescalerMask = 0x1FFF;
// traceFlags bit 12 lands on the formatter control's continuous-formatting bit.
constexpr uint32_t kFormatterFlagShift = 11;
constexpr uint32_t kFormatterEnable = 2;

// Picks SYNCTAP from the core clock: 3 at or above 268435456 Hz, 2 at or above 67108864 Hz, else
// 1; a 72000000 Hz clock gives 2.
uint32_t SyncTap(uint32_t coreClock) {
  if (coreClock >= kFastClock) return 3;
  if (coreClock >= kMediumClock) return 2;
  return 1;
}

}  // namespace

uint32_t DwtControlValue(uint32_t traceFlags, uint8_t pcSamplePrescaler, uint32_t coreClock) {
  uint32_t value = dwtctrl::kCycCntEna;
  // The prescaler's low four bits go to POSTPRESET and bit 4 selects CYCTAP; 0x13 gives 3 << 1 =
  // 0x6 plus CYCTAP 0x200, on top of the cycle counter enable 0x1.
  value |= (pcSamplePrescaler & dwtctrl::kPostPresetMask) << dwtctrl::kPostPresetShift;
  if ((pcSamplePrescaler & kPcSampleBase1024) != 0) value |= dwtctrl::kCycTap;
  value |= SyncTap(coreClock) << dwtctrl::kSyncTapShift;
  for (const FlagToControl& entry : kFlagControls) {
    if ((traceFlags & entry.flag) != 0) value |= entry.control;
  }
  return value;
}

uint32_t ItmTraceControlValue(uint8_t timestampPrescaler) {
  // A timestamp prescaler of 2 gives 0x1000D | 0x200 = 0x1020D.
  return kItmTraceControlBase | (uint32_t{timestampPrescaler} << kItmTimestampShift);
}

std::array<TraceRegisterWrite, kTraceSetupWriteCount> TraceSetupWrites(const DriverOptions& options,
                                                                       const DebugUnits& units) {
  using namespace traceregs;
  const uint32_t tpiu = units.tpiuBase;
  const uint32_t itm = units.itmBase;
  // The ITM lock access key is written before the other ITM registers so they accept writes. The
  // formatter value moves traceFlags bit 12 to bit 1 (0x1000 >> 11 = 2), and the mask keeps any
  // other flag from reaching the register.
  return {{
      {tpiu + kTpiuCurrentPortSize, options.traceWidthCode},
      {tpiu + kTpiuPrescaler, options.swoPrescaler & kSwoPrescalerMask},
      {tpiu + kTpiuPinProtocol, options.traceProtocol},
      {tpiu + kTpiuFormatterControl,
       (options.traceFlags >> kFormatterFlagShift) & kFormatterEnable},
      {itm + kItmLockAccess, kCoresightLockKey},
      {itm + kItmTraceControl, ItmTraceControlValue(options.timestampPrescaler)},
      {itm + kItmTraceEnable, options.itmEnable},
      {itm + kItmTracePrivilege, options.itmPrivilege},
      {units.dwtBase + kDwtControl,
       DwtControlValue(options.traceFlags, options.pcSamplePrescaler, options.coreClock)},
  }};
}

uint32_t SetupTrace(Driver& driver) {
  // On a failed lookup or a zero unit base nothing is written and the trace flags in force stay as
  // they were.
  if (!driver.LocateDebugUnits()) return kStatusInvalidRomTable;
  const DebugUnits& units = driver.Run().units;
  if (units.dwtBase == 0 || units.itmBase == 0 || units.tpiuBase == 0) {
    return kStatusNoTraceHardware;
  }
  // Recorded before the writes, so the new flags count as in force even if a later write fails.
  driver.SetTraceFlagsInForce(driver.Options().traceFlags);
  for (const TraceRegisterWrite& write : TraceSetupWrites(driver.Options(), units)) {
    // A non-zero status stops the sequence; writes already made stay on the target.
    if (const int status = WriteTargetWord(driver, write.address, write.value); status != 0) {
      return static_cast<uint32_t>(status);
    }
  }
  return 0;
}

}  // namespace nvkit::nvprobe
