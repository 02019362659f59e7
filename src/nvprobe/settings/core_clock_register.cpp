/*
 * Links the IDE's CLOCK virtual register to the core clock option. DefineClockRegister clears the
 * driver-owned flag on every virtual register, finds CLOCK, gives it a display name, publishes the
 * option's value and, when both callbacks exist, asks to hear of edits. ClockRegisterChanged takes
 * the entry mutex and then either writes the option back or stores the edit and sets up trace
 * again.
 */
#include "settings/core_clock_register.h"

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "target/cached_memory.h"
#include "trace/trace_session.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kClockName = "CLOCK";
constexpr const char* kClockDisplayName = "CORE_CLK";

}  // namespace

void DefineClockRegister(Driver& driver) {
  AgDebugState* state = driver.Session().debugState;
  // Cleared first, so each early return leaves no register linked and PublishCoreClock does
  // nothing.
  driver.Exchange().clockRegister = nullptr;
  if (state == nullptr) return;
  if (state->virtualRegisters != nullptr) {
    for (uint32_t n = 0; n < state->virtualRegisterCount; ++n) {
      state->virtualRegisters[n].flags &= static_cast<uint16_t>(~AG_VTR_DRIVER_OWNED);
    }
  }
  if (state->findVirtualRegister == nullptr) return;
  AgVirtualRegister* reg = state->findVirtualRegister(kClockName, AG_VIRTUAL_REGISTER_KIND);
  if (reg == nullptr) return;
  reg->displayName = kClockDisplayName;
  driver.Exchange().clockRegister = reg;
  PublishCoreClock(driver);
  const AgVirtualRegisterChangedFn onChange = driver.HandOvers().clockChanged;
  if (state->watchVirtualRegister != nullptr && onChange != nullptr) {
    state->watchVirtualRegister(reg, onChange);
  }
}

void PublishCoreClock(Driver& driver) {
  AgVirtualRegister* reg = driver.Exchange().clockRegister;
  const AgDebugState* state = driver.Session().debugState;
  if (reg == nullptr || state == nullptr || state->setVirtualRegister == nullptr) return;
  AgValue value{};
  value.u32 = driver.Options().coreClock;
  state->setVirtualRegister(reg, &value);
}

void ClockRegisterChanged(Driver& driver, AgVirtualRegister* reg, const AgValue* value) {
  SessionLock lock(driver.EntryMutex());
  if (reg == nullptr || reg != driver.Exchange().clockRegister) return;
  // While the target runs, or with no value, the edit is undone by publishing the option's value
  // again.
  if (value == nullptr || TargetRunning(driver)) {
    PublishCoreClock(driver);
    return;
  }
  // A zero clock is stored as 1.
  driver.Options().coreClock = value->u32 != 0 ? value->u32 : 1;
  const uint32_t status = SetUpTrace(driver);
  if (status != 0) driver.ShowStatus(status);
}

}  // namespace nvkit::nvprobe
