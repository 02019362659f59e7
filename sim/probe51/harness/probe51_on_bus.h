// An NV-Probe 8051 firmware model with an emulated NVE500 behind it, on a real virtual HID bus in
// this process, and a client connected to it through the platform HID layer.
#pragma once

#include <memory>
#include <string>

#include "sim/mcs51/mcs51_target.h"
#include "sim/probe/command_log.h"
#include "sim/probe51/harness/adapter51_client.h"
#include "sim/probe51/probe51_config.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::sim::harness {

struct Probe51Setup {
  Probe51Config probe;
  mcs51::Mcs51Config target;
  BusOptions bus;
};

class Probe51OnBus {
 public:
  explicit Probe51OnBus(Probe51Setup setup = {});
  ~Probe51OnBus();
  Probe51OnBus(const Probe51OnBus&) = delete;
  Probe51OnBus& operator=(const Probe51OnBus&) = delete;

  bool Ready() const { return client_ != nullptr; }
  const std::string& Error() const { return error_; }

  Adapter51Client& Client() { return *client_; }
  mcs51::Mcs51Target& Target() { return *target_; }
  VirtualHidBus& Bus() { return *bus_; }
  const std::string& DevicePath() const { return setup_.probe.path; }
  // Drops the client and opens the device again (after a disconnect fault).
  bool Reopen();

 private:
  Probe51Setup setup_;
  std::string socketPath_;
  std::string error_;
  std::shared_ptr<mcs51::Mcs51Target> target_;
  std::unique_ptr<VirtualHidBus> bus_;
  std::unique_ptr<Adapter51Client> client_;
};

}  // namespace nvkit::sim::harness
