// The running simulation: the bus with its devices, the target behind the probe, the log.
#pragma once

#include <memory>
#include <string>

#include "sim/nvsim/nvsim_options.h"
#include "sim/probe/command_log.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::sim::nvsim {

class Simulation {
 public:
  // Builds the devices, loads the image, then starts the bus, so the socket appears only when
  // everything is ready. False with `error` set when anything fails; nothing is left running.
  bool Start(const NvsimOptions& options, std::string& error);
  // Stops the bus and removes its socket; safe to call more than once.
  void Stop();

  const std::string& SocketPath() const { return socketPath_; }
  // Writes the target's whole flash array to `path`; false with `error` set when it cannot.
  bool WriteFlashImage(const std::string& path, std::string& error) const;
  // Instructions the target has executed, 0 without a target.
  uint64_t InstructionCount() const;

 private:
  bool OpenLog(const std::string& path, std::string& error);
  bool AddCortexMProbe(const NvsimOptions& options, std::string& error);

  std::string socketPath_;
  CortexMConfig targetConfig_;
  std::unique_ptr<probe::CommandLog> log_;
  std::shared_ptr<CortexMTarget> target_;
  std::unique_ptr<VirtualHidBus> bus_;
};

}  // namespace nvkit::sim::nvsim
