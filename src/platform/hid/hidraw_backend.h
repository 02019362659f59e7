// The system backend: hidraw devices, enumerated through hidapi (with their USB strings) and
// opened as hidraw nodes. Report lengths come from the report descriptor in sysfs (hidapi 0.13
// has no descriptor call), or from the hidraw ioctl.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/hid_device.h"

namespace nvkit::platform::hid {

std::vector<DeviceInfo> EnumerateHidraw();
// The node is claimed for this process (device_claim.h).
std::unique_ptr<Device> OpenHidraw(const std::string& path, OpenFailure* failure = nullptr);

// "/dev/hidraw3" -> "hidraw3"; nothing for a path that names no hidraw node.
std::optional<std::string> HidrawNodeName(const std::string& path);

}  // namespace nvkit::platform::hid
