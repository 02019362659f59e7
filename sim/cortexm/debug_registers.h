// Addresses and fields of the ARMv6-M system and debug registers the simulated target models.
// Names follow the architecture.
#pragma once

#include <cstdint>

namespace nvkit::sim::armv6m {

// System control space.
inline constexpr uint32_t kScsBase = 0xE000E000;
inline constexpr uint32_t kCpuid = 0xE000ED00;
inline constexpr uint32_t kIcsr = 0xE000ED04;
inline constexpr uint32_t kAircr = 0xE000ED0C;
inline constexpr uint32_t kScr = 0xE000ED10;
inline constexpr uint32_t kCcr = 0xE000ED14;
inline constexpr uint32_t kShpr2 = 0xE000ED1C;
inline constexpr uint32_t kShpr3 = 0xE000ED20;
inline constexpr uint32_t kShcsr = 0xE000ED24;
inline constexpr uint32_t kDfsr = 0xE000ED30;
inline constexpr uint32_t kDhcsr = 0xE000EDF0;
inline constexpr uint32_t kDcrsr = 0xE000EDF4;
inline constexpr uint32_t kDcrdr = 0xE000EDF8;
inline constexpr uint32_t kDemcr = 0xE000EDFC;

inline constexpr uint32_t kCpuidCortexM0 = 0x410CC200;
// CCR of ARMv6-M: STKALIGN and UNALIGN_TRP are fixed to 1.
inline constexpr uint32_t kCcrValue = 0x00000208;

namespace aircr {
inline constexpr uint32_t kVectKeyShift = 16;
inline constexpr uint32_t kVectKey = 0x05FA;      // written to [31:16]
inline constexpr uint32_t kVectKeyStat = 0xFA05;  // read from [31:16]
inline constexpr uint32_t kSysResetReq = 1u << 2;
inline constexpr uint32_t kVectClrActive = 1u << 1;
}  // namespace aircr

namespace dhcsr {
inline constexpr uint32_t kDbgKey = 0xA05F;  // written to [31:16]
inline constexpr uint32_t kDbgKeyShift = 16;
inline constexpr uint32_t kCDebugEn = 1u << 0;
inline constexpr uint32_t kCHalt = 1u << 1;
inline constexpr uint32_t kCStep = 1u << 2;
inline constexpr uint32_t kCMaskInts = 1u << 3;
inline constexpr uint32_t kControlBits = kCDebugEn | kCHalt | kCStep | kCMaskInts;
inline constexpr uint32_t kSRegRdy = 1u << 16;
inline constexpr uint32_t kSHalt = 1u << 17;
inline constexpr uint32_t kSSleep = 1u << 18;
inline constexpr uint32_t kSLockup = 1u << 19;
inline constexpr uint32_t kSRetireSt = 1u << 24;
inline constexpr uint32_t kSResetSt = 1u << 25;
}  // namespace dhcsr

namespace dcrsr {
inline constexpr uint32_t kRegSelMask = 0x1F;
inline constexpr uint32_t kRegWnR = 1u << 16;
}  // namespace dcrsr

namespace dfsr {
inline constexpr uint32_t kHalted = 1u << 0;
inline constexpr uint32_t kBkpt = 1u << 1;
inline constexpr uint32_t kDwtTrap = 1u << 2;
inline constexpr uint32_t kVCatch = 1u << 3;
inline constexpr uint32_t kExternal = 1u << 4;
inline constexpr uint32_t kAll = 0x1F;
}  // namespace dfsr

namespace demcr {
inline constexpr uint32_t kVcCoreReset = 1u << 0;
inline constexpr uint32_t kVcHardErr = 1u << 10;
inline constexpr uint32_t kDwtEna = 1u << 24;
inline constexpr uint32_t kWritable = kVcCoreReset | kVcHardErr | kDwtEna;
}  // namespace demcr

// Data watchpoint and trace unit.
inline constexpr uint32_t kDwtBase = 0xE0001000;
namespace dwt {
inline constexpr uint32_t kCtrl = 0x000;
inline constexpr uint32_t kCyccnt = 0x004;
// The 8-bit event counters, in register order: CPI, exception overhead, sleep, load-store,
// folded instructions.
inline constexpr uint32_t kCpicnt = 0x008;
inline constexpr uint32_t kExccnt = 0x00C;
inline constexpr uint32_t kSleepcnt = 0x010;
inline constexpr uint32_t kLsucnt = 0x014;
inline constexpr uint32_t kFoldcnt = 0x018;
inline constexpr uint32_t kEventCounterCount = 5;
inline constexpr uint32_t kEventCounterMask = 0xFF;
inline constexpr uint32_t kPcsr = 0x01C;
inline constexpr uint32_t kComp0 = 0x020;  // COMPn at 0x20 + 16n, MASKn +4, FUNCTIONn +8
inline constexpr uint32_t kComparatorStride = 0x10;
inline constexpr uint32_t kMaskOffset = 0x4;
inline constexpr uint32_t kFunctionOffset = 0x8;
inline constexpr uint32_t kComparatorCount = 2;
inline constexpr uint32_t kMaxMaskBits = 15;

inline constexpr uint32_t kCtrlNumCompShift = 28;
inline constexpr uint32_t kCtrlNoTrcPkt = 1u << 27;
inline constexpr uint32_t kCtrlNoExtTrig = 1u << 26;
inline constexpr uint32_t kCtrlNoPrfCnt = 1u << 24;
inline constexpr uint32_t kCtrlCycCntEna = 1u << 0;
inline constexpr uint32_t kCtrlExcTrcEna = 1u << 16;
// CPIEVTENA; the other counters' enables follow in register order (EXC, SLEEP, LSU, FOLD).
inline constexpr uint32_t kCtrlCpiEvtEnaShift = 17;

inline constexpr uint32_t kFunctionMask = 0xF;
inline constexpr uint32_t kFunctionDisabled = 0x0;
inline constexpr uint32_t kFunctionPc = 0x4;
inline constexpr uint32_t kFunctionRead = 0x5;
inline constexpr uint32_t kFunctionWrite = 0x6;
inline constexpr uint32_t kFunctionReadWrite = 0x7;
inline constexpr uint32_t kFunctionMatched = 1u << 24;
}  // namespace dwt

// Breakpoint unit (ARMv6-M BPU).
inline constexpr uint32_t kFpbBase = 0xE0002000;
namespace fpb {
inline constexpr uint32_t kCtrl = 0x000;
inline constexpr uint32_t kComp0 = 0x008;  // COMPn at 0x08 + 4n
inline constexpr uint32_t kComparatorCount = 4;
inline constexpr uint32_t kCtrlEnable = 1u << 0;
inline constexpr uint32_t kCtrlKey = 1u << 1;
inline constexpr uint32_t kCtrlNumCodeShift = 4;
inline constexpr uint32_t kCompEnable = 1u << 0;
inline constexpr uint32_t kCompAddressMask = 0x1FFFFFFC;
inline constexpr uint32_t kCompMatchLower = 1u << 30;
inline constexpr uint32_t kCompMatchUpper = 1u << 31;
inline constexpr uint32_t kCodeRegionEnd = 0x20000000;
}  // namespace fpb

// Instrumentation trace macrocell (present with the trace units option).
inline constexpr uint32_t kItmBase = 0xE0000000;
namespace itm {
inline constexpr uint32_t kStim0 = 0x000;  // STIMn at 4n, n < 32
inline constexpr uint32_t kStimCount = 32;
inline constexpr uint32_t kTer = 0xE00;
inline constexpr uint32_t kTpr = 0xE40;
inline constexpr uint32_t kTcr = 0xE80;
inline constexpr uint32_t kLar = 0xFB0;
inline constexpr uint32_t kLsr = 0xFB4;
inline constexpr uint32_t kLockKey = 0xC5ACCE55;
inline constexpr uint32_t kStimFifoReady = 1u << 0;
inline constexpr uint32_t kTcrBusy = 1u << 23;
inline constexpr uint32_t kLsrImplemented = 1u << 0;
inline constexpr uint32_t kLsrLocked = 1u << 1;
}  // namespace itm

// Trace port interface unit (present with the trace units option).
inline constexpr uint32_t kTpiuBase = 0xE0040000;
namespace tpiu {
inline constexpr uint32_t kSspsr = 0x000;
inline constexpr uint32_t kCspsr = 0x004;
inline constexpr uint32_t kAcpr = 0x010;
inline constexpr uint32_t kSppr = 0x0F0;
inline constexpr uint32_t kFfsr = 0x300;
inline constexpr uint32_t kFfcr = 0x304;
inline constexpr uint32_t kSupportedSizes = 0xF;  // ports of 1 to 4 bits
inline constexpr uint32_t kFfsrFtNonStop = 1u << 3;
inline constexpr uint32_t kFfcrReset = 0x102;
inline constexpr uint32_t kSpprManchester = 1;
}  // namespace tpiu

// ROM table and the CoreSight identification words every component carries.
inline constexpr uint32_t kRomTableBase = 0xE00FF000;
namespace coresight {
inline constexpr uint32_t kRomEntryPresent = 1u << 0;
inline constexpr uint32_t kRomEntryFormat32 = 1u << 1;
inline constexpr uint32_t kMemType = 0xFCC;
inline constexpr uint32_t kPid4 = 0xFD0;
inline constexpr uint32_t kPid0 = 0xFE0;
inline constexpr uint32_t kCid0 = 0xFF0;
inline constexpr uint32_t kComponentWindow = 0x1000;
inline constexpr uint32_t kClassRomTable = 0x1;
inline constexpr uint32_t kClassCoresight = 0x9;
inline constexpr uint32_t kClassGenericIp = 0xE;
}  // namespace coresight

}  // namespace nvkit::sim::armv6m
