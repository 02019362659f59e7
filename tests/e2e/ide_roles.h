// The IDE's side that the register window, the CLOCK register and the settings exchange need,
// attached to a driver on the simulator: notification function (register window, message boxes),
// service function (kept texts, changed options) and the virtual-register table.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "driver_on_simulator.h"

namespace nvkit::e2e {

class IdeRoles {
 public:
  explicit IdeRoles(DriverOnSimulator& simulator);
  ~IdeRoles();
  IdeRoles(const IdeRoles&) = delete;
  IdeRoles& operator=(const IdeRoles&) = delete;

  // The description handed over with notification 3; null before it came.
  AgRegisterWindow* Window() { return described_ ? &window_ : nullptr; }
  // The item numbered `number` in the described table.
  AgRegisterItem& Item(uint16_t number);
  // The display function's refresh, then every item formatted; the refresh's result.
  int32_t Refresh();
  // The change function with an integer value.
  int32_t Change(uint16_t number, uint32_t value);

  AgVirtualRegister& Clock() { return clock_; }
  std::array<AgVirtualRegisterEntry, 2>& Entries() { return entries_; }
  // The user edits CLOCK.
  void EditClock(uint32_t hz);
  // Options texts handed over with service 2097.
  const std::vector<std::string>& ChangedOptions() const { return changedOptions_; }
  std::map<std::string, std::string>& KeptTexts() { return kept_; }

 private:
  static intptr_t Notify(uint32_t code, void* argument);
  static intptr_t Service(uint32_t code, void* argument);
  static AgVirtualRegister* Find(const char* name, uint32_t kind);
  static void Set(AgVirtualRegister* reg, const AgValue* value);
  static void Watch(AgVirtualRegister* reg, AgVirtualRegisterChangedFn onChange);

  DriverOnSimulator& simulator_;
  AgRegisterWindow window_{};
  bool described_ = false;
  AgVirtualRegister clock_{};
  std::array<AgVirtualRegisterEntry, 2> entries_{};
  std::vector<std::string> changedOptions_;
  std::map<std::string, std::string> kept_;
};

}  // namespace nvkit::e2e
