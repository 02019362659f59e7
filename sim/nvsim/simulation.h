// The running simulation: the bus with its devices, the target behind the probe, the log.
#pragma once

#include <memory>
#include <string>

#include "sim/mcs51/mcs51_target.h"
#include "sim/nvsim/isp_chip_set.h"
#include "sim/nvsim/nvsim_options.h"
#include "sim/probe/command_log.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::sim::nvsim {

class Simulation {
 public:
  // Builds the devices, loads the image, then starts the bus, so the socket appears only when
  // everything is ready. False with `error` set when anything fails; nothing is left running.
  bool Start(const NvsimOptions& options, std::string& error);
  // Stops the bus and removes its socket, then writes the ISP chips' images and the flash image;
  // safe to call more than once. False with `error` set when an image cannot be written.
  bool Stop(std::string& error);
  void Stop();

  const std::string& SocketPath() const { return socketPath_; }
  // Instructions the targets have executed, 0 without a target.
  uint64_t InstructionCount() const;

 private:
  // Writes the target's whole flash to --flash-image-out, when it was given: the Cortex-M flash
  // array, else the 8051 chip's code flash. Call after Stop. False with `error` set when the
  // file cannot be written.
  bool SaveFlashImage(std::string& error) const;
  bool WriteCortexMFlash(const std::string& path, std::string& error) const;

  bool OpenLog(const std::string& path, std::string& error);
  bool AddCortexMProbe(const NvsimOptions& options, std::string& error);
  bool AddMcs51Probe(const NvsimOptions& options, std::string& error);

  std::string socketPath_;
  CortexMConfig targetConfig_;
  std::unique_ptr<probe::CommandLog> log_;
  std::shared_ptr<CortexMTarget> target_;
  std::shared_ptr<mcs51::Mcs51Target> chip51_;
  std::string flashImageOut_;
  std::unique_ptr<VirtualHidBus> bus_;
  IspChipSet ispChips_;
};

}  // namespace nvkit::sim::nvsim
