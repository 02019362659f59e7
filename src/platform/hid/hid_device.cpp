#include "platform/hid/hid_device.h"

#include <cstdlib>

#include "platform/hid/hidraw_backend.h"
#include "platform/hid/virtual_bus_client.h"

namespace nvkit::platform::hid {
namespace {

std::string& LastOpenFailureText() {
  thread_local std::string text;
  return text;
}

const char* VirtualBusSocket() {
  const char* socketPath = std::getenv(kVirtualBusVariable);
  return socketPath && *socketPath ? socketPath : nullptr;
}

}  // namespace

std::vector<DeviceInfo> Enumerate() {
  const char* socketPath = VirtualBusSocket();
  return socketPath ? EnumerateVirtual(socketPath) : EnumerateHidraw();
}

std::unique_ptr<Device> Open(const std::string& path) {
  SetLastOpenFailure({});
  const char* socketPath = VirtualBusSocket();
  return socketPath ? OpenVirtual(socketPath, path) : OpenHidraw(path);
}

std::string LastOpenFailure() {
  return LastOpenFailureText();
}

void SetLastOpenFailure(std::string text) {
  LastOpenFailureText() = std::move(text);
}

}  // namespace nvkit::platform::hid
