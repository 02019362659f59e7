/*
 * Stands in for the IDE for a driver running on the simulator. The constructor stores itself in a
 * file-level pointer and installs static callbacks in the simulator's debug state and in the
 * driver session, because those plain function pointers carry no object. The driver hands over a
 * register window description by notification, which Item, Refresh and Change then drive. The
 * service callback keeps options texts and a name-to-text map. The virtual-register callbacks
 * expose a single CLOCK register, whose change handler EditClock calls. Notify, Service and Find
 * answer 0 or null once the object is destroyed.
 */
#include "ide_roles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/message_box.h"

namespace nvkit::e2e {
namespace {

// Only one instance can be served at a time; constructing a second one sends every callback to the
// newer object.
IdeRoles* gRoles = nullptr;

}  // namespace

IdeRoles::IdeRoles(DriverOnSimulator& simulator) : simulator_(simulator) {
  gRoles = this;
  clock_.displayName = "CLOCK";
  entries_ = {{{"CLOCK", AG_VTR_DRIVER_OWNED | 0x1, 0}, {"OTHER", AG_VTR_DRIVER_OWNED, 0}}};
  AgDebugState& state = simulator.DebugState();
  state.service = &IdeRoles::Service;
  state.virtualRegisters = entries_.data();
  state.virtualRegisterCount = static_cast<uint32_t>(entries_.size());
  state.findVirtualRegister = &IdeRoles::Find;
  state.setVirtualRegister = &IdeRoles::Set;
  state.watchVirtualRegister = &IdeRoles::Watch;
  simulator.Driver().Session().notify = &IdeRoles::Notify;
}

IdeRoles::~IdeRoles() {
  gRoles = nullptr;
}

AgRegisterItem& IdeRoles::Item(uint16_t number) {
  // Until the description has arrived, described_ is false and the loop does not run, so every
  // number is reported as missing.
  for (uint32_t n = 0; described_ && n < window_.itemCount; ++n) {
    if (window_.items[n].number == number) return window_.items[n];
  }
  ADD_FAILURE() << "no item " << number;
  // On failure a shared zeroed item is returned so the caller still gets a reference.
  static AgRegisterItem none{};
  return none;
}

int32_t IdeRoles::Refresh() {
  const int32_t result = window_.display(window_.items, AG_REGWIN_REFRESH);
  for (uint32_t n = 0; n < window_.itemCount; ++n) window_.display(&window_.items[n], 0);
  simulator_.Pump();
  return result;
}

int32_t IdeRoles::Change(uint16_t number, uint32_t value) {
  AgValue edit{};
  edit.u32 = value;
  const int32_t result = window_.change(&Item(number), &edit);
  simulator_.Pump();
  return result;
}

void IdeRoles::EditClock(uint32_t hz) {
  clock_.value.u32 = hz;
  const AgValue value = clock_.value;
  if (clock_.onChange != nullptr) clock_.onChange(&clock_, &value);
  simulator_.Pump();
}

intptr_t IdeRoles::Notify(uint32_t code, void* argument) {
  if (gRoles == nullptr) return 0;
  if (code == AG_NOTIFY_REGISTER_WINDOW) {
    // Struct assignment copies the fields, but items still points into the driver's own table.
    gRoles->window_ = *static_cast<AgRegisterWindow*>(argument);
    gRoles->described_ = true;
  } else if (code == AG_NOTIFY_MESSAGE_BOX) {
    const auto* box = static_cast<const AgMessageBoxRequest*>(argument);
    return platform::MessageBox(box->text, box->caption, box->style);
  }
  return 0;
}

intptr_t IdeRoles::Service(uint32_t code, void* argument) {
  if (gRoles == nullptr) return 0;
  if (code == AG_SERVICE_OPTIONS_CHANGED) {
    const auto* changed = static_cast<const AgOptionsChanged*>(argument);
    EXPECT_STREQ(changed->driverName, "NVPROBE");
    gRoles->changedOptions_.emplace_back(changed->options);
  } else if (code == AG_SERVICE_GET_TEXT) {
    // An unknown name gives 0; the returned pointer is valid only until that map entry is
    // replaced.
    const auto found = gRoles->kept_.find(static_cast<const char*>(argument));
    return found == gRoles->kept_.end() ? 0 : reinterpret_cast<intptr_t>(found->second.c_str());
  } else if (code == AG_SERVICE_PUT_TEXT) {
    const auto* named = static_cast<const AgNamedText*>(argument);
    gRoles->kept_[named->name] = named->text;
  }
  return 0;
}

AgVirtualRegister* IdeRoles::Find(const char* name, uint32_t kind) {
  if (gRoles == nullptr || kind != AG_VIRTUAL_REGISTER_KIND) return nullptr;
  return std::strcmp(name, "CLOCK") == 0 ? &gRoles->clock_ : nullptr;
}

void IdeRoles::Set(AgVirtualRegister* reg, const AgValue* value) {
  reg->value = *value;
}

void IdeRoles::Watch(AgVirtualRegister* reg, AgVirtualRegisterChangedFn onChange) {
  reg->onChange = onChange;
}

}  // namespace nvkit::e2e
