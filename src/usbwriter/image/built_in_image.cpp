/*
 * Turns built-in resources into a loaded image and fills in defaults for whatever is missing.
 * ShippedResources builds the delivered resources once, on first use, and LoadBuiltInImage sizes
 * the image to the chip type's buffer.
 */
#include "usbwriter/image/built_in_image.h"

#include <fmt/format.h>

#include <algorithm>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/image/hex_bin_file.h"
#include "usbwriter/image/image_sums.h"

namespace nvkit::usbwriter::image {

namespace {

// 0x8400 = 33792 bytes, the run buffer for chip types that are not 32-bit.
constexpr std::size_t kRunBufferBytes = 0x8400;

BuiltInResources MakeShipped() {
  BuiltInResources shipped;
  shipped.image = std::vector<uint8_t>(kWideImageBytes, 0xFF);
  shipped.productId = "5700";
  shipped.chipName = "NVM31x";
  shipped.codeSecurityLevel = 0;
  // The checksum text is the word sum in uppercase hex, padded to at least four digits.
  shipped.checksum = fmt::format("{:04X}", ImageWordSum(*shipped.image));
  return shipped;
}

std::string Labelled(std::string_view label, const std::string& text) {
  // Empty text gives the bare label ("Chip Name:"); otherwise the text follows a space ("Chip
  // Name: NVM31x").
  return text.empty() ? std::string(label) : fmt::format("{} {}", label, text);
}

}  // namespace

const BuiltInResources& ShippedResources() {
  static const BuiltInResources shipped = MakeShipped();
  return shipped;
}

std::optional<BuiltInImage> LoadBuiltInImage(const BuiltInResources& resources,
                                             std::string_view defaultPassword) {
  const auto type = chips::FindChipType(resources.chipName);
  if (!type || !resources.image) return std::nullopt;
  const bool wide = chips::Is32BitType(*type);
  const std::size_t buffer = wide ? kWideImageBytes : kRunBufferBytes;
  // The size is checked before the copy, so the copy stays inside the buffer. A smaller image is
  // followed by the zeros from assign.
  if (resources.image->size() > buffer) return std::nullopt;
  BuiltInImage loaded;
  loaded.chipName = resources.chipName;
  loaded.chipType = *type;
  loaded.image.assign(buffer, 0);
  std::copy(resources.image->begin(), resources.image->end(), loaded.image.begin());
  loaded.codeSecurityLevel = resources.codeSecurityLevel.value_or(0);
  loaded.password = resources.password.empty() ? std::string(defaultPassword) : resources.password;
  // A missing vendor identifier becomes kMakerVendorId as four or more uppercase hex digits; a
  // missing product identifier becomes "7300".
  loaded.vendorId = resources.vendorId.empty() ? fmt::format("{:04X}", chips::kMakerVendorId)
                                               : resources.vendorId;
  loaded.productId = resources.productId.empty() ? "7300" : resources.productId;
  loaded.chipNameLabel = Labelled("Chip Name:", resources.chipName);
  loaded.checksumLabel = Labelled(wide ? "Hex Checksum:" : "NVF Checksum:", resources.checksum);
  // A given build time is used as the whole label, with no "Build Time:" prefix.
  loaded.buildTimeLabel = resources.buildTime.empty() ? "Build Time:" : resources.buildTime;
  loaded.settingsArchive = resources.settingsArchive;
  return loaded;
}

}  // namespace nvkit::usbwriter::image
