// .NVF firmware containers of the 8-bit chip types: a 256-byte text header naming the chip
// model, then the image as little-endian 16-bit program words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "usbwriter/image/loaded_image.h"

namespace nvkit::usbwriter::image {

inline constexpr std::size_t kNvfHeaderBytes = 256;
inline constexpr std::size_t kNvfFileLimit = 0x8400;  // bytes past this are not read

// Reads `path` as a container for `chipName`: the header must contain the name before its first
// zero byte. The image is everything after the header up to the limit, and must hold the code
// options of the chip type's layout (a shorter image would leave the chip partly programmed).
LoadedImage LoadNvf(const std::string& path, std::string_view chipName);

// The image bytes a chip of `chipType` needs at least: program words up to the code options.
std::size_t NvfImageBytesNeeded(int chipType);

}  // namespace nvkit::usbwriter::image
