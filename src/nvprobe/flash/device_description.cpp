/*
 * Locates a table entry's algorithm file and reads the device description from it.
 * LoadDeviceDescription chains ReadFlmFile into ReadFlashDevice and passes on the first error.
 * AlgorithmPath prefers an entry's own path over the driver's flash folder.
 */
#include "flash/device_description.h"

#include "flash/flm_file.h"
#include "platform/paths.h"

namespace nvkit::nvprobe {

std::optional<FlashDevice> LoadDeviceDescription(const std::string& path, std::string& error) {
  const std::optional<FlmFile> file = ReadFlmFile(path, error);
  if (!file) return std::nullopt;
  return ReadFlashDevice(*file, error);
}

std::string DriverFlashFolder(const DriverOptions& options) {
  return platform::JoinPath(platform::ToNativeSeparators(options.driverDirectory), "../flash");
}

std::string AlgorithmPath(const DriverOptions& options, const FlashAlgoEntry& entry) {
  if (!entry.path.empty()) return platform::ToNativeSeparators(entry.path);
  return platform::JoinPath(DriverFlashFolder(options), entry.fileName + ".flm");
}

}  // namespace nvkit::nvprobe
