// Loads the flash algorithm of one algorithm-table entry into the target's RAM for algorithms:
// finds its FLM file, reads and checks the device description, builds the image with the
// built-in routines it lacks, writes it and reads it back. One algorithm is loaded at a time.
#pragma once

#include <optional>
#include <string>

#include "flash/algorithm_image.h"
#include "flash/device_description.h"
#include "flash/flash_device.h"
#include "flash/flash_host.h"
#include "flash/flash_target.h"
#include "options/driver_options.h"

namespace nvkit::nvprobe {

// The caption of the loader's boxes: "Debugger - Cortex-M Error: PATH.FLM", without a second
// extension when the path already ends in one.
std::string FlmCaption(const std::string& path);

class FlashLoader {
 public:
  FlashLoader(FlashTarget& target, FlashHost& host) : target_(target), host_(host) {}

  // Loads entry `index` of the table; 0, or -1 after the reason was shown.
  int PrepareAlgorithm(const DriverOptions& options, int index);

  // The device description of the FLM at `path` (also for the Flash Download page); false
  // with `error` set when it cannot be read.
  bool LoadDeviceDescription(const std::string& path, std::string& error);

  const FlashDevice& Device() const { return device_; }
  const FlashAlgoInfo& Info() const { return info_; }
  uint32_t SectorRegions() const { return regions_; }
  // The page size the engine uses: the device's, limited to 1..65536.
  uint32_t PageSize() const;

 private:
  bool LoadAlgorithm(const std::string& path, const DriverOptions& options, std::string& error);
  bool WriteAndCheck(const AlgorithmImage& image, uint32_t ramStart, std::string& error);
  void ShowError(const std::string& text, const std::string& caption);

  FlashTarget& target_;
  FlashHost& host_;
  FlashDevice device_{};
  FlashAlgoInfo info_{};
  uint32_t regions_ = 0;
};

}  // namespace nvkit::nvprobe
