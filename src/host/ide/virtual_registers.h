// The IDE's virtual registers that a driver may take over: "CLOCK", the target's core clock.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <string_view>

namespace nvkit::host {

class VirtualRegisters {
 public:
  // `clock` is the register's value until a driver sets it.
  explicit VirtualRegisters(uint32_t clock);
  VirtualRegisters(const VirtualRegisters&) = delete;
  VirtualRegisters& operator=(const VirtualRegisters&) = delete;

  // The table entries of the debug-state record.
  AgVirtualRegisterEntry* Entries() { return entries_.data(); }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  // By name and kind; null when there is none.
  AgVirtualRegister* Find(std::string_view name, uint32_t kind);
  AgVirtualRegister& Clock() { return clock_; }
  // The user's edit: the value is set and the watcher told.
  void Edit(AgVirtualRegister& reg, uint32_t value);

 private:
  AgVirtualRegister clock_{};
  std::array<AgVirtualRegisterEntry, 1> entries_;
};

}  // namespace nvkit::host
