/*
 * Formats an FLM device's type code, size and address window as the texts of the Flash Download
 * table and the algorithm chooser.
 */
#include "setup/algorithm_texts.h"

#include <fmt/format.h>

#include <array>

namespace nvkit::nvprobe {
namespace {

constexpr std::array<const char*, 6> kDeviceTypeTexts{"Unknown Device",    "On-chip Flash",
                                                      "Ext. Flash 8-bit",  "Ext. Flash 16-bit",
                                                      "Ext. Flash 32-bit", "Ext. Flash SPI"};

constexpr uint32_t kGiga = 0x40000000;
constexpr uint32_t kMega = 0x100000;
constexpr uint32_t kKilo = 1024;

}  // namespace

std::string DeviceTypeText(uint32_t deviceType) {
  return deviceType < kDeviceTypeTexts.size() ? kDeviceTypeTexts[deviceType] : "Invalid Device";
}

std::string FormatSize(uint32_t bytes) {
  // Units are tried from largest down so the largest whole one wins: 0x300000 gives "3M", 0x1800
  // gives "6k", 1000 gives "1000". Zero skips the "G" test and prints "0".
  if (bytes != 0 && bytes % kGiga == 0) return fmt::format("{}G", bytes / kGiga);
  if (bytes >= kMega && bytes % kMega == 0) return fmt::format("{}M", bytes / kMega);
  if (bytes >= kKilo && bytes % kKilo == 0) return fmt::format("{}k", bytes / kKilo);
  return fmt::format("{}", bytes);
}

std::string AddressRangeText(uint32_t start, uint32_t size) {
  // Start 0x08000000 with size 0x20000 gives "08000000H - 0801FFFFH".
  return fmt::format("{:08X}H - {:08X}H", start, start + size - 1);
}

}  // namespace nvkit::nvprobe
