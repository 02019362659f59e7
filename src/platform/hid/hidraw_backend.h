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
// Opens a hidraw node and claims it for this process (device_claim.h). When the system refuses,
// `failure` says why, pointing at the udev rules for a node without permission.
std::unique_ptr<Device> OpenHidraw(const std::string& path, OpenFailure* failure = nullptr);
// The same with the system's open(2) replaced (tests: a node that fails as the system would).
using NodeOpener = int (*)(const char* path, int flags);
std::unique_ptr<Device> OpenHidrawWith(const std::string& path, NodeOpener openNode,
                                       OpenFailure* failure = nullptr);

// "/dev/hidraw3" -> "hidraw3"; nothing for a path that names no hidraw node.
std::optional<std::string> HidrawNodeName(const std::string& path);

}  // namespace nvkit::platform::hid
