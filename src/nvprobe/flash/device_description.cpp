#include "flash/device_description.h"

#include <filesystem>

#include "flash/flm_file.h"
#include "platform/paths.h"

namespace nvkit::nvprobe {

std::optional<FlashDevice> LoadDeviceDescription(const std::string& path, std::string& error) {
  const std::optional<FlmFile> file = ReadFlmFile(path, error);
  if (!file) return std::nullopt;
  return ReadFlashDevice(*file, error);
}

std::string DriverFlashFolder(const DriverOptions& options) {
  const std::string folder =
      platform::JoinPath(platform::ToNativeSeparators(options.driverDirectory), "../flash");
  return std::filesystem::path(folder).lexically_normal().string();
}

std::string AlgorithmPath(const DriverOptions& options, const FlashAlgoEntry& entry) {
  if (!entry.path.empty()) return platform::ToNativeSeparators(entry.path);
  return platform::JoinPath(DriverFlashFolder(options), entry.fileName + ".flm");
}

}  // namespace nvkit::nvprobe
