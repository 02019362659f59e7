// The built-in image: an image and its settings compiled into the program, which turn the tool
// into a one-image programmer for one chip. The resources are plain data here; the GUI shows
// what LoadBuiltInImage makes of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::usbwriter::image {

// What the program carries; a missing resource is an empty text or nothing.
struct BuiltInResources {
  std::optional<std::vector<uint8_t>> image;
  std::string password;
  std::string vendorId;  // four hexadecimal digits
  std::string productId;
  std::string chipName;
  std::vector<uint8_t> settingsArchive;
  std::optional<uint8_t> codeSecurityLevel;
  std::string buildTime;
  std::string checksum;
};

struct BuiltInImage {
  std::string chipName;
  int chipType = 0;
  // The run buffer (0x8400 bytes) or the 64-kilobyte image of the 32-bit types, zero past the
  // resource's bytes.
  std::vector<uint8_t> image;
  int codeSecurityLevel = 0;
  std::string password;
  std::string vendorId;
  std::string productId;
  std::string chipNameLabel;
  std::string checksumLabel;
  std::string buildTimeLabel;
  std::vector<uint8_t> settingsArchive;
};

// As delivered: an erased 64-kilobyte image for NVM31x, product identifier "5700", CS0, an
// empty settings archive and the image's word sum as checksum text.
const BuiltInResources& ShippedResources();

// Nothing (normal mode) when the chip name is not in the chip-name table, the image is missing
// or larger than the chip type's buffer.
std::optional<BuiltInImage> LoadBuiltInImage(const BuiltInResources& resources,
                                             std::string_view defaultPassword);

}  // namespace nvkit::usbwriter::image
