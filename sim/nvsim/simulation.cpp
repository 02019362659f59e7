#include "sim/nvsim/simulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "sim/nvsim/flash_image_loader.h"
#include "sim/probe/cortexm_probe.h"

namespace nvkit::sim::nvsim {

bool Simulation::OpenLog(const std::string& path, std::string& error) {
  if (path.empty()) return true;
  log_ = path == "-" ? std::make_unique<probe::CommandLog>()
                     : std::make_unique<probe::CommandLog>(std::filesystem::path(path));
  if (log_->Ok()) return true;
  error = fmt::format("cannot open the log file {}", path);
  return false;
}

bool Simulation::AddCortexMProbe(const NvsimOptions& options, std::string& error) {
  targetConfig_ = options.target;
  target_ = CortexMTarget::Create(options.target);
  if (!target_) {
    error = "cannot create the Cortex-M0 target";
    return false;
  }
  if (!options.image.path.empty()) {
    image::ReadResult image =
        image::ReadImageFile(options.image.path, options.image.format, options.image.binaryBase);
    if (!image) {
      error = image.error;
      return false;
    }
    if (!LoadImageIntoFlash(*target_, options.target, *image.image, error)) {
      error = fmt::format("{}: {}", options.image.path, error);
      return false;
    }
    target_->ResetAndRun();  // power-on with the image in place
  }
  auto probe = std::make_unique<CortexMProbe>(options.probe, target_, log_.get());
  if (!bus_->AddDevice(std::move(probe))) {
    error = fmt::format("cannot add the probe {} to the bus", options.probe.path);
    return false;
  }
  return true;
}

bool Simulation::Start(const NvsimOptions& options, std::string& error) {
  socketPath_ = options.socketPath.empty() ? DefaultSocketPath() : options.socketPath;
  BusOptions busOptions;
  busOptions.usbTiming = options.usbTiming;
  busOptions.faults = options.faults;
  bus_ = std::make_unique<VirtualHidBus>(socketPath_, busOptions);
  if (!OpenLog(options.logPath, error)) return false;
  std::vector<std::string> devices = options.devices;
  if (devices.empty()) devices.push_back(kDeviceProbeCortexM);
  for (const std::string& device : devices) {
    if (std::count(devices.begin(), devices.end(), device) > 1) {
      error = fmt::format("device {} given more than once", device);
      return false;
    }
    if (device == kDeviceProbeCortexM && !AddCortexMProbe(options, error)) {
      Stop();
      return false;
    }
  }
  if (!bus_->Start(&error)) {
    Stop();
    return false;
  }
  return true;
}

// The core is halted before anything is torn down, so no emulation runs during destruction.
void Simulation::Stop() {
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
}

bool Simulation::WriteFlashImage(const std::string& path, std::string& error) const {
  if (!target_) {
    error = "no Cortex-M target to take the flash from";
    return false;
  }
  std::vector<uint8_t> flash(targetConfig_.flashSize);
  if (!target_->ReadMemory(targetConfig_.flashBase, flash)) {
    error = "the flash array cannot be read";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(flash.data()),
            static_cast<std::streamsize>(flash.size()));
  if (!out.flush()) {
    error = fmt::format("cannot write the flash image {}", path);
    return false;
  }
  return true;
}

uint64_t Simulation::InstructionCount() const {
  return target_ ? target_->InstructionCount() : 0;
}

}  // namespace nvkit::sim::nvsim
