/*
 * Moves the 8051 chip's code flash between files and the target. Loading reads the image, checks
 * every segment against the configured flash size before placing any, and then places them without
 * the programming rules. Saving copies the flash under the target's lock and writes it as raw
 * bytes.
 */
#include "sim/nvsim/chip_flash_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace nvkit::sim::nvsim {

bool LoadImageIntoChip(mcs51::Mcs51Target& chip, const ImageOption& option, std::string& error) {
  const image::ReadResult image =
      image::ReadImageFile(option.path, option.format, option.binaryBase);
  if (!image) {
    error = image.error;
    return false;
  }
  const uint32_t flashSize = chip.Config().flashSize;
  for (const image::Segment& segment : image.image->segments) {
    // End is exclusive: with 0x4000 bytes of flash, 16 bytes at 0x3FF0 end at 0x4000 and are
    // accepted.
    if (segment.End() > flashSize) {
      error = fmt::format("{}: bytes 0x{:X}-0x{:X} lie outside the 8051's {} bytes of flash",
                          option.path, segment.address, segment.End() - 1, flashSize);
      return false;
    }
  }
  // Placing starts only once every segment has passed, so a refused image leaves flash as it was.
  for (const image::Segment& segment : image.image->segments)
    chip.LoadFlash(segment.address, segment.bytes);
  return true;
}

bool SaveChipFlash(mcs51::Mcs51Target& chip, const std::string& path, std::string& error) {
  const uint32_t flashSize = chip.Config().flashSize;
  std::vector<uint8_t> flash(flashSize);
  // WithCore holds the target's lock, so the copy sees the code memory as one snapshot even while
  // the core runs.
  chip.WithCore([&](const mcs51::Mcs51Core& core) {
    std::copy_n(core.code.begin(), flashSize, flash.begin());
  });
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(flash.data()),
            static_cast<std::streamsize>(flash.size()));
  // good() is false both when the file could not be opened and when the write failed.
  if (out.good()) return true;
  error = fmt::format("cannot write the flash image {}", path);
  return false;
}

}  // namespace nvkit::sim::nvsim
