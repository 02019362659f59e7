/*
 * Builds the starting configuration for a simulated ISP chip. PackPasswordDigits turns eight
 * decimal digits into four nibble-packed bytes, and IspChipConfigFor fills a default config with
 * the model name and the packed shipped password, refusing models the catalog does not know.
 */
#include "sim/isp/isp_chip_config.h"

#include "sim/isp/chip_catalog.h"

namespace nvkit::sim {

std::optional<std::array<uint8_t, 4>> PackPasswordDigits(std::string_view digits) {
  if (digits.size() != 8) return std::nullopt;
  std::array<uint8_t, 4> packed{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    const auto digit = static_cast<uint8_t>(digits[i] - '0');
    // An even position puts the digit in the high half; the odd position that follows ORs the next
    // digit into the low half. For example, "12345678" packs to 0x12 0x34 0x56 0x78.
    packed[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : packed[i / 2] | digit);
  }
  return packed;
}

std::optional<IspChipConfig> IspChipConfigFor(std::string_view model) {
  if (!isp::FamilyOfModel(model)) return std::nullopt;
  IspChipConfig config;
  config.model = std::string(model);
  config.password = *PackPasswordDigits(isp::kFactoryIspPassword);
  return config;
}

}  // namespace nvkit::sim
