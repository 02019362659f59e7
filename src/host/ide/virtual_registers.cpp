/*
 * Holds one virtual register, "CLOCK": its table entry goes into the debug state, Find returns its
 * record, and Edit sets the value and tells the driver's watcher.
 */
#include "ide/virtual_registers.h"

namespace nvkit::host {
namespace {

constexpr const char* kClockName = "CLOCK";

}  // namespace

VirtualRegisters::VirtualRegisters(uint32_t clock)
    : entries_{{{kClockName, AG_VTR_DRIVER_OWNED, 0}}} {
  clock_.displayName = kClockName;
  clock_.value.u32 = clock;
}

AgVirtualRegister* VirtualRegisters::Find(std::string_view name, uint32_t kind) {
  return name == kClockName && kind == AG_VIRTUAL_REGISTER_KIND ? &clock_ : nullptr;
}

void VirtualRegisters::Edit(AgVirtualRegister& reg, uint32_t value) {
  // The whole value is cleared first so no field of the earlier value remains; the watcher
  // receives a copy.
  reg.value = AgValue{};
  reg.value.u32 = value;
  if (reg.onChange != nullptr) {
    const AgValue edited = reg.value;
    reg.onChange(&reg, &edited);
  }
}

}  // namespace nvkit::host
