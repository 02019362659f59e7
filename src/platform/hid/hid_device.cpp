#include "platform/hid/hid_device.h"

#include <cstdlib>

#include "platform/hid/hidraw_backend.h"
#include "platform/hid/virtual_bus_client.h"

namespace nvkit::platform::hid {
namespace {

const char* VirtualBusSocket() {
  const char* socketPath = std::getenv(kVirtualBusVariable);
  return socketPath && *socketPath ? socketPath : nullptr;
}

}  // namespace

std::vector<DeviceInfo> Enumerate() {
  const char* socketPath = VirtualBusSocket();
  return socketPath ? EnumerateVirtual(socketPath) : EnumerateHidraw();
}

std::unique_ptr<Device> Open(const std::string& path, OpenFailure* failure) {
  const char* socketPath = VirtualBusSocket();
  return socketPath ? OpenVirtual(socketPath, path, failure) : OpenHidraw(path, failure);
}

}  // namespace nvkit::platform::hid
