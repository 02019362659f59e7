// Where an algorithm-table entry's FLM file is and what device it describes: the reading that
// the loader, the Flash Download page and the algorithm chooser share.
#pragma once

#include <optional>
#include <string>

#include "flash/flash_device.h"
#include "options/driver_options.h"

namespace nvkit::nvprobe {

// The device description of the FLM at `path`; nothing, with `error` set, when it cannot be read.
std::optional<FlashDevice> LoadDeviceDescription(const std::string& path, std::string& error);

// The folder of the driver's own algorithms: <driver folder>/../flash.
std::string DriverFlashFolder(const DriverOptions& options);
// The FLM path of a table entry: its own path, else <driver folder>/../flash/<name>.flm.
std::string AlgorithmPath(const DriverOptions& options, const FlashAlgoEntry& entry);

}  // namespace nvkit::nvprobe
