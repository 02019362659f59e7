// The lines logged after an NVF image is loaded: its oscillator (X'tal) setting and whether its
// security bit is set, read from the image's code-option bytes as the chip type defines them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::usbwriter::image {

// `chipName` picks the chip type (a name not in the table counts as type 0); `image` must hold
// the type's layout (LoadNvf checks it).
std::vector<std::string> CodeOptionReport(std::span<const uint8_t> image,
                                          std::string_view chipName);

}  // namespace nvkit::usbwriter::image
