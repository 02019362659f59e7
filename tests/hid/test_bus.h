// A virtual HID bus on a private socket for one test, selected for the platform HID layer through
// NV_VHID_SOCKET while it lives.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "sim/vhid/bus_server.h"
#include "sim/vhid/echo_device.h"

namespace nvkit::test {

class TestBus {
 public:
  explicit TestBus(sim::BusOptions options = {});
  ~TestBus();
  TestBus(const TestBus&) = delete;
  TestBus& operator=(const TestBus&) = delete;

  sim::VirtualHidBus& Bus() { return bus_; }
  // Adds an echo device with the adapter's report shape; returns its path.
  std::string AddEcho(uint16_t vendorId, uint16_t productId, const std::string& path);

 private:
  std::string folder_;
  sim::VirtualHidBus bus_;
};

// Polls `done` until it holds or two seconds pass; returns done().
bool Eventually(const std::function<bool()>& done);

}  // namespace nvkit::test
