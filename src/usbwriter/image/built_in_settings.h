// The settings file a built-in variant of the program is built with (the image's texts and
// code security level), read into the built-in resources. Section "Built-in"; keys Chip,
// Password, VID, PID, CodeSecurity, BuildTime, Checksum, each optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "usbwriter/image/built_in_image.h"

namespace nvkit::usbwriter::image {

inline constexpr std::string_view kBuiltInSection = "Built-in";

// A CodeSecurity value other than 0..3 is left out (the level then stays 0).
BuiltInResources BuiltInResourcesFrom(std::string_view settingsText,
                                      std::optional<std::vector<uint8_t>> image,
                                      std::vector<uint8_t> settingsArchive);

}  // namespace nvkit::usbwriter::image
