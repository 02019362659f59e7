// The virtual HID bus backend: devices listed and opened through the bus socket.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_device.h"
#include "platform/reply_timeout.h"

namespace nvkit::platform::hid {

// How long a control transfer (output report, feature report) may wait for the bus's answer:
// 2000 ms unless NVKIT_REPLY_TIMEOUT_MS sets another wait.
inline const uint32_t kVirtualTransferTimeoutMs = ReplyTimeoutMs(2000);

// Empty when no bus listens at `socketPath`.
std::vector<DeviceInfo> EnumerateVirtual(const std::string& socketPath);
// Null when no bus listens or it has no device at `path`, or when the bus has given the device to
// another process (its pid in `failure`).
std::unique_ptr<Device> OpenVirtual(const std::string& socketPath, const std::string& path,
                                    OpenFailure* failure = nullptr);

}  // namespace nvkit::platform::hid
