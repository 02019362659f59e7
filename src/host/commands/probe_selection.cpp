/*
 * Finds NV-Probe adapters among the HID devices by vendor and product identifier, and uses that
 * list both to choose a probe and to suggest the other target family. SelectProbe confirms that
 * the serial is attached before it puts it in the NVX_HID_SERIAL_VARIABLE environment variable,
 * through which the driver learns which adapter to open. Each function enumerates the bus again
 * when it is called.
 */
#include "commands/probe_selection.h"

#include <fmt/format.h>
#include <nvkit/build_config.h>
#include <nvkit/nvx_hid.h>
#include <stdlib.h>

#include <algorithm>
#include <array>

#include "platform/hid/hid_device.h"

namespace nvkit::host {
namespace {

// The adapter's product identifiers: the Cortex-M firmware and the two 8051 ones.
constexpr uint16_t kCortexMProduct = 0x7601;
constexpr std::array<uint16_t, 3> kProbeProducts = {kCortexMProduct, 0x5700, 0x5701};

// Both identifiers must match: a device with the adapter's vendor but another product is not
// counted.
bool IsProbe(const platform::hid::DeviceInfo& device) {
  return device.vendorId == NVKIT_ADAPTER_VID &&
         std::find(kProbeProducts.begin(), kProbeProducts.end(), device.productId) !=
             kProbeProducts.end();
}

}  // namespace

std::vector<AttachedProbe> AttachedProbes() {
  std::vector<AttachedProbe> probes;
  for (const platform::hid::DeviceInfo& device : platform::hid::Enumerate()) {
    if (IsProbe(device)) {
      probes.push_back({device.productId, device.serial, device.release, device.path});
    }
  }
  return probes;
}

bool SelectProbe(const std::string& serial, std::string& error) {
  // An empty serial returns before enumerating and leaves any value already in the environment
  // untouched.
  if (serial.empty()) return true;
  const std::vector<AttachedProbe> probes = AttachedProbes();
  const bool attached = std::any_of(probes.begin(), probes.end(),
                                    [&](const AttachedProbe& p) { return p.serial == serial; });
  if (!attached) {
    error = fmt::format(
        "no NV-Probe with serial {} is attached ('nvdebug list' shows those that are)", serial);
    return false;
  }
  ::setenv(NVX_HID_SERIAL_VARIABLE, serial.c_str(), 1);
  return true;
}

std::string OtherTargetHint(const std::string& target) {
  const std::vector<AttachedProbe> probes = AttachedProbes();
  // Needed because all_of is true on an empty range, which would give a hint with no probe
  // attached.
  if (probes.empty()) return {};
  // Any target text other than exactly "8051" counts as Cortex-M.
  const bool wantCortexM = target != "8051";
  // True only when every probe runs the other family's firmware; a single probe of the wanted
  // family among them gives no hint.
  const bool allOther = std::all_of(probes.begin(), probes.end(), [&](const AttachedProbe& p) {
    return (p.productId == kCortexMProduct) != wantCortexM;
  });
  if (!allOther) return {};
  return wantCortexM ? "the attached NV-Probe serves an 8051 target: add --target 8051"
                     : "the attached NV-Probe serves a Cortex-M target: leave out --target 8051";
}

}  // namespace nvkit::host
