/*
 * Picks the loader by chip type and builds the log lines for a successful load. NVF images report
 * the low 16 bits of the byte sum. Hex and bin images report the word sum over only the first
 * variant's fileSize bytes, not the whole 64 KiB buffer.
 */
#include "usbwriter/image/image_load_report.h"

#include <fmt/format.h>

#include <span>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/image/code_option_report.h"
#include "usbwriter/image/hex_bin_file.h"
#include "usbwriter/image/image_sums.h"
#include "usbwriter/image/nvf_file.h"

namespace nvkit::usbwriter::image {

LoadedImage LoadImageForChip(const std::string& path, const std::string& chipName, int chipType) {
  return chips::Is32BitType(chipType) ? LoadHexOrBin(path, chipType) : LoadNvf(path, chipName);
}

std::vector<std::string> LoadReportLines(const LoadedImage& loaded, const std::string& chipName,
                                         int chipType) {
  if (loaded.format == ImageFormat::kNvf) {
    std::vector<std::string> lines = {
        "NVF File is loaded.",
        fmt::format("NVF Check Sum : {:04X}", ImageByteSum(loaded.bytes) & 0xFFFF)};
    for (std::string& line : CodeOptionReport(loaded.bytes, chipName))
      lines.push_back(std::move(line));
    return lines;
  }
  // Summing only the first fileSize bytes keeps the 0xFF padding past the chip's image out of the
  // checksum; loaded.bytes must be at least that long.
  const chips::VariantRecord& variant =
      chips::VariantRecordOf(chips::ChipTypeRecordOf(chipType).firstVariant);
  return {
      std::string(70, '-'),
      fmt::format("{} File Check Sum : {:04X}", loaded.format == ImageFormat::kHex ? "HEX" : "Bin",
                  ImageWordSum(std::span(loaded.bytes).first(variant.fileSize)))};
}

}  // namespace nvkit::usbwriter::image
