// An NV-Probe firmware model with a real emulated Cortex-M0 behind it, on a real virtual HID
// bus in this process, and a client connected to it through the platform HID layer.
#pragma once

#include <memory>
#include <string>

#include "sim/cortexm/cortexm_target.h"
#include "sim/probe/harness/adapter_client.h"
#include "sim/probe/probe_config.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::sim::harness {

struct ProbeSetup {
  ProbeConfig probe;
  CortexMConfig target;
  BusOptions bus;
};

class ProbeOnBus {
 public:
  explicit ProbeOnBus(ProbeSetup setup = {});
  ~ProbeOnBus();
  ProbeOnBus(const ProbeOnBus&) = delete;
  ProbeOnBus& operator=(const ProbeOnBus&) = delete;

  // False when the bus, the target or the client could not be set up (see Error()).
  bool Ready() const { return client_ != nullptr; }
  const std::string& Error() const { return error_; }

  AdapterClient& Client() { return *client_; }
  CortexMTarget& Target() { return *target_; }
  VirtualHidBus& Bus() { return *bus_; }
  BusCounters Counters() const { return bus_->Counters(setup_.probe.path); }
  // Drops the client and opens the device again (after a disconnect fault).
  bool Reopen();

 private:
  ProbeSetup setup_;
  std::string socketPath_;
  std::string error_;
  std::shared_ptr<CortexMTarget> target_;
  std::unique_ptr<VirtualHidBus> bus_;
  std::unique_ptr<AdapterClient> client_;
};

}  // namespace nvkit::sim::harness
