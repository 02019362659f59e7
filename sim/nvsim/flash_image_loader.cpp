/*
 * Places an image's segments into the Cortex-M target's flash, checking every segment against the
 * flash window before writing any.
 */
#include "sim/nvsim/flash_image_loader.h"

#include <fmt/format.h>

namespace nvkit::sim::nvsim {

bool LoadImageIntoFlash(CortexMTarget& target, const CortexMConfig& config,
                        const image::Image& image, std::string& error) {
  // The end is computed in 64 bits so that, e.g., base 0xFFFF0000 with 0x10000 bytes gives
  // 0x100000000 instead of wrapping to 0.
  const uint64_t flashEnd = uint64_t{config.flashBase} + config.flashSize;
  for (const image::Segment& segment : image.segments) {
    if (segment.address < config.flashBase || segment.End() > flashEnd) {
      error = fmt::format("image data at 0x{:08X}-0x{:08X} lies outside flash (0x{:08X}-0x{:08X})",
                          segment.address, segment.End() - 1, config.flashBase, flashEnd - 1);
      return false;
    }
  }
  for (const image::Segment& segment : image.segments) {
    // Writing stops at the first segment that LoadFlash refuses.
    if (!target.LoadFlash(segment.address, segment.bytes)) {
      error = fmt::format("cannot load {} bytes into flash at 0x{:08X}", segment.bytes.size(),
                          segment.address);
      return false;
    }
  }
  return true;
}

}  // namespace nvkit::sim::nvsim
