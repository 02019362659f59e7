// The NV-Probes attached (on the simulator's virtual bus or over USB) and the choice of one of
// them: the host names the chosen serial to NvxHidCtrlLib, so the driver opens that adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvkit::host {

struct AttachedProbe {
  uint16_t productId = 0;
  std::string serial;
  uint16_t release = 0;  // the firmware version the adapter's USB descriptor gives
  std::string path;
};

// Every attached NV-Probe, in enumeration order.
std::vector<AttachedProbe> AttachedProbes();

// Makes the adapter with `serial` the one the driver opens. False, with `error` saying why, when
// no attached NV-Probe carries that serial. An empty serial leaves the driver's own choice.
bool SelectProbe(const std::string& serial, std::string& error);

// After a refused connect: when every attached NV-Probe runs the other target family's firmware
// ("cortex-m" or "8051"), the --target that would reach it; empty otherwise.
std::string OtherTargetHint(const std::string& target);

}  // namespace nvkit::host
