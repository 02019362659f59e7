// NVPROBE loaded as the IDE loads it and connected, through a virtual HID bus in this process, to
// a simulated NV-Probe with an emulated Cortex-M0: what a bench measures end to end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ide/driver_library.h"
#include "ide/ide_session.h"
#include "platform/message_box.h"
#include "sim/cortexm/cortexm_target.h"
#include "sim/probe/probe_config.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::bench {

struct SimulatorSetup {
  sim::CortexMConfig core;
  sim::ProbeConfig probe;
  bool usbTiming = true;
  // Names the bus socket, so benches run side by side.
  std::string name = "bench";
  // SW port only: no caches, no reset after connect.
  std::string options = "-O64";
};

class DriverOnSimulator {
 public:
  DriverOnSimulator();
  // Ends the session, stops the bus and leaves the core halted.
  ~DriverOnSimulator();
  DriverOnSimulator(const DriverOnSimulator&) = delete;
  DriverOnSimulator& operator=(const DriverOnSimulator&) = delete;

  // Starts the bus, loads the driver and connects; false (and said on stdout) on failure.
  bool Connect(const SimulatorSetup& setup);

  host::IdeSession& Session() { return *session_; }
  sim::CortexMTarget& Target() { return *target_; }
  sim::VirtualHidBus& Bus() { return *bus_; }
  const std::string& ProbePath() const { return probePath_; }

 private:
  std::shared_ptr<sim::CortexMTarget> target_;
  std::unique_ptr<sim::VirtualHidBus> bus_;
  host::DriverLibrary driver_;
  host::SessionSettings settings_;
  platform::ConsoleMessageBox boxes_{platform::ConsoleMessageBox::Policy::DefaultButton};
  std::optional<host::IdeSession> session_;
  std::string probePath_;
};

}  // namespace nvkit::bench
