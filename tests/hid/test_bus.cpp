/*
 * Builds the private bus each test uses. The constructor makes a fresh temporary folder, starts a
 * VirtualHidBus on a socket inside it, and puts that socket path in the platform layer's
 * environment variable. The destructor undoes these steps in reverse order: it clears the
 * variable, stops the bus and deletes the folder. Eventually lets tests wait for bus effects that
 * arrive on other threads.
 */
#include "test_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/hid/hid_device.h"

namespace nvkit::test {
namespace {

// mkdtemp rewrites the six X characters in place, so the string's own buffer is passed. If it
// fails, an empty folder name comes back.
std::string NewFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nvkit-vhid-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

TestBus::TestBus(sim::BusOptions options)
    : folder_(NewFolder()), bus_(folder_ + "/bus.sock", std::move(options)) {
  std::string error;
  EXPECT_TRUE(bus_.Start(&error)) << error;
  ::setenv(platform::hid::kVirtualBusVariable, bus_.SocketPath().c_str(), 1);
}

TestBus::~TestBus() {
  ::unsetenv(platform::hid::kVirtualBusVariable);
  bus_.Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TestBus::AddEcho(uint16_t vendorId, uint16_t productId, const std::string& path) {
  EXPECT_TRUE(bus_.AddDevice(
      std::make_unique<sim::EchoDevice>(sim::EchoDescriptor(vendorId, productId, path))));
  return path;
}

// The deadline is checked only after a failed poll, so done() is always tried at least once.
// Polling every 2 ms keeps the wait close to the moment the condition first holds.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace nvkit::test
