/*
 * Builds the whole stack in one object. Connect creates the emulated core, starts a virtual HID
 * bus on a per-process socket serving a probe bound to that core, and exports NV_VHID_SOCKET. It
 * then loads the driver and takes an IDE session through open, hand-over and connect. The
 * destructor undoes this in reverse: it ends the session first, then stops the bus, then halts the
 * core.
 */
#include "driver_on_simulator.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "sim/probe/cortexm_probe.h"

namespace nvkit::bench {

DriverOnSimulator::DriverOnSimulator() = default;

DriverOnSimulator::~DriverOnSimulator() {
  if (session_) session_->EndSession();
  session_.reset();
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
}

bool DriverOnSimulator::Connect(const SimulatorSetup& setup) {
  std::string error;
  target_ = sim::CortexMTarget::Create(setup.core, error);
  if (!target_) {
    fmt::print("target: {}\n", error);
    return false;
  }
  // The socket is named after setup.name and the pid, e.g. bench-4242.sock in the temp directory,
  // so benches running side by side get separate sockets.
  const std::string socket =
      (std::filesystem::temp_directory_path() / fmt::format("{}-{}.sock", setup.name, ::getpid()))
          .string();
  sim::BusOptions options;
  options.usbTiming = setup.usbTiming;
  bus_ = std::make_unique<sim::VirtualHidBus>(socket, options);
  probePath_ = setup.probe.path;
  // The probe gets the same shared target_, so the core stays alive as long as either the probe or
  // this object holds it.
  bus_->AddDevice(std::make_unique<sim::CortexMProbe>(setup.probe, target_));
  if (!bus_->Start(&error)) {
    fmt::print("bus: {}\n", error);
    return false;
  }
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);
  if (!driver_.Load(NVPROBE_PATH)) {
    fmt::print("{}\n", driver_.Error());
    return false;
  }
  settings_.driverPath = NVPROBE_PATH;
  settings_.project.options = setup.options;
  // The session is emplaced only after the driver loads, since it is built from the loaded
  // driver's exports.
  session_.emplace(driver_.Exports(), settings_, boxes_,
                   [](std::string_view line) { fmt::print("{}", line); });
  session_->OpenProject();
  session_->HandOver();
  if (session_->Connect() != 0) {
    fmt::print("connect failed\n");
    return false;
  }
  return true;
}

}  // namespace nvkit::bench
