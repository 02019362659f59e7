/*
 * Builds and runs one simulation. Start creates the virtual HID bus, opens the optional command
 * log, adds one probe per listed device and then the ISP chips, and only then starts the bus. The
 * probes share the target objects with Simulation through shared_ptr and get a raw pointer to the
 * log, which Simulation keeps for its own lifetime. Stop halts the bus and the cores, and
 * Stop(error) then writes the ISP images and the flash image out.
 */
#include "sim/nvsim/simulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "sim/nvsim/chip_flash_file.h"
#include "sim/nvsim/flash_image_loader.h"
#include "sim/probe/cortexm_probe.h"
#include "sim/probe51/mcs51_probe.h"

namespace nvkit::sim::nvsim {

bool Simulation::OpenLog(const std::string& path, std::string& error) {
  if (path.empty()) return true;
  // "-" logs to stderr and any other path is opened for appending; with no path log_ stays null,
  // so the probes receive a null log.
  log_ = path == "-" ? std::make_unique<probe::CommandLog>()
                     : std::make_unique<probe::CommandLog>(std::filesystem::path(path));
  if (log_->Ok()) return true;
  error = fmt::format("cannot open the log file {}", path);
  return false;
}

bool Simulation::AddCortexMProbe(const NvsimOptions& options, std::string& error) {
  targetConfig_ = options.target;
  std::string reason;
  target_ = CortexMTarget::Create(options.target, reason);
  if (!target_) {
    error = fmt::format("cannot create the Cortex-M0 target: {} (--flash-size, --sector-size, "
                        "--ram-size)",
                        reason);
    return false;
  }
  // Without an image the flash is left as the target created it and the core is not reset here.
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

bool Simulation::AddMcs51Probe(const NvsimOptions& options, std::string& error) {
  const Probe51Options& settings = options.probe51;
  // Rejects both a zero size and one larger than mcs51::kCodeSpaceSize before the chip is built.
  if (settings.chip.flashSize == 0 || settings.chip.flashSize > mcs51::kCodeSpaceSize) {
    error = fmt::format("flash size {} does not fit the 8051's 64 KiB code space",
                        settings.chip.flashSize);
    return false;
  }
  chip51_ = std::make_shared<mcs51::Mcs51Target>(settings.chip);
  if (!options.image.path.empty() && !LoadImageIntoChip(*chip51_, options.image, error))
    return false;
  // The USB identity and firmware version are the adapter's, shared with the Cortex-M model.
  Probe51Config probe = settings.probe;
  probe.vendorId = options.probe.vendorId;
  probe.firmwareMajor = options.probe.firmwareMajor;
  // The cast to uint8_t keeps only the low 8 bits when the shared minor version is a wider
  // integer.
  probe.firmwareMinor = static_cast<uint8_t>(options.probe.firmwareMinor);
  probe.hardwareVersion = options.probe.hardwareVersion;
  if (!bus_->AddDevice(std::make_unique<Mcs51Probe>(probe, chip51_, log_.get()))) {
    error = fmt::format("cannot add the probe {} to the bus", probe.path);
    return false;
  }
  return true;
}

bool Simulation::Start(const NvsimOptions& options, std::string& error) {
  socketPath_ = options.socketPath.empty() ? DefaultSocketPath() : options.socketPath;
  flashImageOut_ = options.flashImageOut;
  BusOptions busOptions;
  busOptions.usbTiming = options.usbTiming;
  busOptions.faults = options.faults;
  bus_ = std::make_unique<VirtualHidBus>(socketPath_, busOptions);
  if (!OpenLog(options.logPath, error)) return false;
  std::vector<std::string> devices = options.devices;
  // With no --device given, the simulation runs a single Cortex-M probe.
  if (devices.empty()) devices.push_back(kDeviceProbeCortexM);
  for (const std::string& device : devices) {
    // ISP entries are added later from options.ispChips, so they are skipped here and may repeat.
    if (IsIspDevice(device)) continue;
    // The duplicate is caught at its first occurrence, before that device is added.
    if (std::count(devices.begin(), devices.end(), device) > 1) {
      error = fmt::format("device {} given more than once", device);
      return false;
    }
    // Every name other than kDeviceProbeCortexM is built as the 8051 probe.
    const bool added = device == kDeviceProbeCortexM ? AddCortexMProbe(options, error)
                                                     : AddMcs51Probe(options, error);
    if (!added) {
      Stop();
      return false;
    }
  }
  // ISP chips go on the bus after the probes, with the same USB timing flag and log.
  if (!ispChips_.AddTo(*bus_, options.ispChips, options.usbTiming, log_.get(), error)) {
    Stop();
    return false;
  }
  if (!bus_->Start(&error)) {
    Stop();
    return false;
  }
  return true;
}

// The core is halted before anything is torn down, so no emulation runs during destruction.
void Simulation::Stop() {
  // The bus is stopped first so no more reports reach the probes while the cores are being halted.
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
  if (chip51_) chip51_->Halt();
}

bool Simulation::SaveFlashImage(std::string& error) const {
  if (flashImageOut_.empty()) return true;
  // When both targets exist, the Cortex-M flash is the one written.
  if (target_) return WriteCortexMFlash(flashImageOut_, error);
  if (chip51_) return SaveChipFlash(*chip51_, flashImageOut_, error);
  error = "no target to take the flash image from";
  return false;
}

bool Simulation::Stop(std::string& error) {
  Stop();
  // The ISP images are written first; if that fails, && skips the flash image and `error`
  // describes the ISP failure.
  return ispChips_.WriteImages(error) && SaveFlashImage(error);
}

bool Simulation::WriteCortexMFlash(const std::string& path, std::string& error) const {
  // The buffer spans the whole configured flash, e.g. a flashSize of 0x8000 reads 32768 bytes
  // starting at flashBase.
  std::vector<uint8_t> flash(targetConfig_.flashSize);
  if (!target_->ReadMemory(targetConfig_.flashBase, flash)) {
    error = "the flash array cannot be read";
    return false;
  }
  // trunc replaces any earlier file; a failed open or write leaves the stream failed, which the
  // flush check reports.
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
  // Both targets' counts are added, each contributing 0 when absent.
  return (target_ ? target_->InstructionCount() : 0) + (chip51_ ? chip51_->InstructionCount() : 0);
}

}  // namespace nvkit::sim::nvsim
