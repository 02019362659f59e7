/*
 * Builds a failed result: error reads "path: field: detail", bytes stay empty and format stays
 * kNone, so the result tests false.
 */
#include "usbwriter/image/loaded_image.h"

#include <fmt/format.h>

namespace nvkit::usbwriter::image {

LoadedImage LoadFailure(const std::string& path, const std::string& field,
                        const std::string& detail, const std::string& message) {
  LoadedImage failed;
  failed.error = fmt::format("{}: {}: {}", path, field, detail);
  failed.message = message;
  return failed;
}

}  // namespace nvkit::usbwriter::image
