/*
 * Adds the configured ISP chips to a virtual HID bus and keeps a pointer to each chip that asked
 * for an image file, so its memory can be written out after the bus has stopped. The bus owns the
 * chips; the set only refers to them.
 */
#include "sim/nvsim/isp_chip_set.h"

#include <fmt/format.h>

#include <fstream>

namespace nvkit::sim::nvsim {

bool IspChipSet::AddTo(VirtualHidBus& bus, const std::vector<IspChipOptions>& chips, bool timing,
                       probe::CommandLog* log, std::string& error) {
  for (const IspChipOptions& options : chips) {
    IspChipConfig config = options.config;
    // The shared timing flag overrides the timing value in each chip's own configuration.
    config.timing = timing;
    auto chip = std::make_unique<IspChip>(config, log);
    // The pointer is taken before the move, because the bus owns the chip from then on.
    const IspChip* added = chip.get();
    if (!bus.AddDevice(std::move(chip))) {
      error = fmt::format("cannot add the ISP chip {} ({}) to the bus", config.path, config.model);
      // Chips added before the failing one stay on the bus.
      return false;
    }
    if (!options.imageOut.empty()) images_.push_back({added, options.imageOut});
  }
  return true;
}

bool IspChipSet::WriteImages(std::string& error) const {
  std::vector<std::string> failed;
  for (const ImageOut& image : images_) {
    const std::vector<uint8_t> bytes = image.chip->ImageOut();
    std::ofstream out(image.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // An open failure also fails the flush; the loop goes on, so one bad path does not stop the
    // remaining images from being written.
    if (!out.flush()) failed.push_back(image.path);
  }
  if (failed.empty()) return true;
  error = fmt::format("cannot write the chip image {}", fmt::join(failed, ", "));
  return false;
}

}  // namespace nvkit::sim::nvsim
