// What loading an image file gives: the bytes to program or why there are none. A failed load
// carries no bytes, so a partial image can never reach a chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvkit::usbwriter::image {

enum class ImageFormat : int { kNone = 0, kHex = 1, kBin = 2, kNvf = 3 };

struct LoadedImage {
  ImageFormat format = ImageFormat::kNone;
  std::vector<uint8_t> bytes;
  // Empty on success; otherwise names the file and the field, e.g. "a.nvf: header: ...".
  std::string error;
  // The message the tool shows for the failure ("Not a valid NVF file!!", ...), if it has one.
  std::string message;

  explicit operator bool() const { return error.empty(); }
};

// A failure naming `path` and `field`.
LoadedImage LoadFailure(const std::string& path, const std::string& field,
                        const std::string& detail, const std::string& message = {});

}  // namespace nvkit::usbwriter::image
