#include "core_registers.h"

#include "cortexm_target.h"

namespace nvkit::sim {
namespace {

constexpr int kGeneralRegisters[] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
    UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
    UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
};
constexpr uint32_t kGeneralCount = sizeof(kGeneralRegisters) / sizeof(kGeneralRegisters[0]);

// ARMv6-M xPSR: N, Z, C, V, T and the exception number; exceptions are not modelled, so only
// the flags and T are written.
constexpr uint32_t kXpsrWritable = 0xF0000000 | kXpsrThumb;
constexpr uint32_t kControlSpSel = 0x2;
constexpr uint32_t kPrimaskPm = 0x1;

uint32_t ThumbBit(UnicornCore& core) {
  return (core.ReadRegister(UC_ARM_REG_XPSR) & kXpsrThumb) != 0 ? 1 : 0;
}

}  // namespace

uint32_t ResumeAddress(UnicornCore& core) {
  return (core.ReadRegister(UC_ARM_REG_PC) & ~1u) | ThumbBit(core);
}

bool ReadCoreRegisterBySelector(UnicornCore& core, uint32_t selector, uint32_t& value) {
  if (selector < kGeneralCount) {
    value = core.ReadRegister(kGeneralRegisters[selector]);
    return true;
  }
  switch (selector) {
    case kRegPC:
      value = core.ReadRegister(UC_ARM_REG_PC) & ~1u;
      return true;
    case kRegXPSR:
      value = core.ReadRegister(UC_ARM_REG_XPSR);
      return true;
    case kRegMSP:
      value = core.ReadRegister(UC_ARM_REG_MSP);
      return true;
    case kRegPSP:
      value = core.ReadRegister(UC_ARM_REG_PSP);
      return true;
    case kRegSpecial:
      value = ((core.ReadRegister(UC_ARM_REG_CONTROL) & kControlSpSel) << 24) |
              (core.ReadRegister(UC_ARM_REG_PRIMASK) & kPrimaskPm);
      return true;
    default:
      return false;
  }
}

bool WriteCoreRegisterBySelector(UnicornCore& core, uint32_t selector, uint32_t value) {
  if (selector < kGeneralCount) {
    core.WriteRegister(kGeneralRegisters[selector], value);
    return true;
  }
  switch (selector) {
    case kRegPC: {
      // Bit 0 of the emulator's PC selects the execution state; the T bit of xPSR decides here.
      core.WriteRegister(UC_ARM_REG_PC, (value & ~1u) | ThumbBit(core));
      return true;
    }
    case kRegXPSR: {
      const uint32_t pc = core.ReadRegister(UC_ARM_REG_PC);
      core.WriteRegister(UC_ARM_REG_XPSR, value & kXpsrWritable);
      // Keep the emulator's execution state in step with the new T bit.
      core.WriteRegister(UC_ARM_REG_PC, (pc & ~1u) | ((value & kXpsrThumb) != 0 ? 1 : 0));
      return true;
    }
    case kRegMSP:
      core.WriteRegister(UC_ARM_REG_MSP, value & ~3u);
      return true;
    case kRegPSP:
      core.WriteRegister(UC_ARM_REG_PSP, value & ~3u);
      return true;
    case kRegSpecial:
      core.WriteRegister(UC_ARM_REG_CONTROL, (value >> 24) & kControlSpSel);
      core.WriteRegister(UC_ARM_REG_PRIMASK, value & kPrimaskPm);
      return true;
    default:
      return false;
  }
}

}  // namespace nvkit::sim
