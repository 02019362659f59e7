/*
 * Builds a hint for when no device is found. Only when the virtual-bus variable names a socket
 * that no connection can be made to does it return text advising to start the simulator or unset
 * the variable. Otherwise the hint is empty and PrintNoDeviceHint prints nothing.
 */
#include "usbwriter/cli/no_device_hint.h"

#include <fmt/format.h>

#include <cstdlib>

#include "platform/hid/hid_device.h"
#include "platform/hid/seqpacket_socket.h"

namespace nvkit::usbwriter::cli {

std::string NoDeviceHint() {
  const char* socketPath = std::getenv(platform::hid::kVirtualBusVariable);
  if (socketPath == nullptr || *socketPath == '\0') return {};
  if (platform::hid::SeqPacketSocket::Connect(socketPath).IsOpen()) return {};
  return fmt::format(
      "{} names {}, where no simulator listens: start nvsim there, or unset {} to use the "
      "chips on USB.",
      platform::hid::kVirtualBusVariable, socketPath, platform::hid::kVirtualBusVariable);
}

void PrintNoDeviceHint(std::FILE* out) {
  if (const std::string hint = NoDeviceHint(); !hint.empty()) fmt::print(out, "{}\n", hint);
}

}  // namespace nvkit::usbwriter::cli
