/*
 * Models the system control space registers by offset: fixed identification and configuration
 * values, a few stored registers trimmed to their writable bits, and debug registers whose
 * run-control effects go to the core through CoreControl. Every access carries its bus master, so
 * only the debugger's writes reach DHCSR, DCRSR, DCRDR and DEMCR, and only a debugger read of
 * DHCSR clears its sticky bits. The core reports halts, retired instructions and resets through
 * the Record methods, which set the state that later DHCSR reads show.
 */
#include "system_control_space.h"

#include "coresight_identity.h"
#include "debug_registers.h"

namespace nvkit::sim {

using namespace armv6m;

namespace {

// Turns an absolute register address into the offset the switch cases compare against; constexpr
// so it can form case labels.
constexpr uint32_t Offset(uint32_t address) {
  return address - kScsBase;
}

// Writable bits of the stored registers.
constexpr uint32_t kScrMask = 0x16;          // SEVONPEND, SLEEPDEEP, SLEEPONEXIT
constexpr uint32_t kShpr2Mask = 0xC0000000;  // SVCall priority
constexpr uint32_t kShpr3Mask = 0xC0C00000;  // SysTick, PendSV priorities

}  // namespace

uint32_t SystemControlSpace::ReadRegister(uint32_t offset, BusMaster master) {
  switch (offset) {
    case Offset(kCpuid):
      return kCpuidCortexM0;
    case Offset(kAircr):
      // AIRCR reads back only the VECTKEYSTAT key in its upper half; nothing written to it is
      // stored.
      return aircr::kVectKeyStat << aircr::kVectKeyShift;
    case Offset(kScr):
      return scr_;
    case Offset(kCcr):
      return kCcrValue;
    case Offset(kShpr2):
      return shpr2_;
    case Offset(kShpr3):
      return shpr3_;
    case Offset(kDfsr):
      return dfsr_;
    case Offset(kDhcsr):
      return ReadDhcsr(master);
    case Offset(kDcrdr):
      return dcrdr_;
    case Offset(kDemcr):
      return demcr_;
    default:
      // Offsets with no register here read as the identification word at that offset, or 0 when
      // there is none.
      return ReadIdentificationWord(kScsIdentity, offset).value_or(0);
  }
}

void SystemControlSpace::WriteRegister(uint32_t offset, uint32_t value, BusMaster master) {
  switch (offset) {
    case Offset(kAircr):
      WriteAircr(value);
      return;
    case Offset(kScr):
      scr_ = value & kScrMask;
      return;
    case Offset(kShpr2):
      shpr2_ = value & kShpr2Mask;
      return;
    case Offset(kShpr3):
      shpr3_ = value & kShpr3Mask;
      return;
    case Offset(kDfsr):
      // DFSR is write-one-to-clear: each set bit clears that halt reason and clear bits leave
      // theirs, so writing one reason bit when two are recorded leaves the other.
      dfsr_ &= ~(value & dfsr::kAll);
      return;
    default:
      break;
  }
  // The debug registers below are the debugger's; the core's writes are ignored.
  if (master != BusMaster::kDebugger) {
    return;
  }
  switch (offset) {
    case Offset(kDhcsr):
      WriteDhcsr(value);
      break;
    case Offset(kDcrsr):
      WriteDcrsr(value);
      break;
    case Offset(kDcrdr):
      dcrdr_ = value;
      break;
    case Offset(kDemcr):
      // Only the bits in demcr::kWritable are kept; the rest read back as zero.
      demcr_ = value & demcr::kWritable;
      break;
    default:
      break;
  }
}

uint32_t SystemControlSpace::ReadDhcsr(BusMaster master) {
  // The status bits are computed on each read from the core and the flags below, and are never
  // stored in control_.
  uint32_t value = control_;
  if (registerReady_) {
    value |= dhcsr::kSRegRdy;
  }
  if (core_.CoreHalted()) {
    value |= dhcsr::kSHalt;
  }
  if (core_.CoreLockedUp()) {
    value |= dhcsr::kSLockup;
  }
  if (retiredSinceRead_) {
    value |= dhcsr::kSRetireSt;
  }
  if (resetSinceRead_) {
    value |= dhcsr::kSResetSt;
  }
  // The sticky status bits clear when the debugger reads them.
  if (master == BusMaster::kDebugger) {
    retiredSinceRead_ = false;
    resetSinceRead_ = false;
  }
  return value;
}

void SystemControlSpace::WriteDhcsr(uint32_t value) {
  // A write without the debug key in its upper bits is dropped whole, so no control bit changes.
  if ((value >> dhcsr::kDbgKeyShift) != dhcsr::kDbgKey) {
    return;
  }
  const uint32_t control = value & dhcsr::kControlBits;
  if ((control & dhcsr::kCDebugEn) == 0) {
    // Without C_DEBUGEN the halt and step requests have no effect: a halted core runs on.
    control_ = 0;
    if (core_.CoreHalted()) {
      core_.ResumeCore(false);
    }
    return;
  }
  // C_HALT now decides: set halts a running core, clear resumes a halted one, stepping a single
  // instruction if C_STEP is also set; a core already in the asked state is left alone.
  control_ = control;
  if ((control & dhcsr::kCHalt) != 0) {
    if (!core_.CoreHalted()) {
      core_.HaltCore();
    }
  } else if (core_.CoreHalted()) {
    core_.ResumeCore((control & dhcsr::kCStep) != 0);
  }
}

void SystemControlSpace::WriteDcrsr(uint32_t value) {
  const uint32_t selector = value & dcrsr::kRegSelMask;
  const bool write = (value & dcrsr::kRegWnR) != 0;
  // A transfer while the core runs is not carried out; S_REGRDY stays clear until the next one.
  registerReady_ = core_.CoreHalted() && core_.TransferCoreRegister(selector, write, dcrdr_);
}

void SystemControlSpace::WriteAircr(uint32_t value) {
  // Without VECTKEY in the upper half the write does nothing, even with SYSRESETREQ set.
  if ((value >> aircr::kVectKeyShift) != aircr::kVectKey) {
    return;
  }
  if ((value & aircr::kSysResetReq) != 0) {
    core_.RequestSystemReset();
  }
}

// Sets C_HALT and C_DEBUGEN so DHCSR reads as halted under debug, and marks the registers ready
// for DCRSR transfers.
void SystemControlSpace::RecordHalt(uint32_t dfsrBits) {
  dfsr_ |= dfsrBits;
  control_ |= dhcsr::kCHalt | dhcsr::kCDebugEn;
  registerReady_ = true;
}

// Only SCR and the two priority registers are cleared; S_RESET_ST stays set until a debugger reads
// DHCSR.
void SystemControlSpace::RecordSystemReset() {
  resetSinceRead_ = true;
  scr_ = 0;
  shpr2_ = 0;
  shpr3_ = 0;
}

bool SystemControlSpace::DebugEnabled() const {
  return (control_ & dhcsr::kCDebugEn) != 0;
}

}  // namespace nvkit::sim
