#include "usbwriter/rolling/ledger_for_image.h"

#include <fmt/format.h>

namespace nvkit::usbwriter::rolling {

std::unique_ptr<RollingCodeLedger> OpenLedgerForImage(const std::string& settingsPath, int chipType,
                                                      const std::vector<uint8_t>& image,
                                                      std::string& notice, std::string& error) {
  auto ledger = RollingCodeLedger::Open(settingsPath, chipType, notice, error);
  if (!ledger) return nullptr;
  std::vector<uint8_t> probe = image;
  const RollingCodeSettings& settings = ledger->Settings();
  if (!ApplyRollingCode(probe, chipType, settings, settings.count)) {
    error = fmt::format("{}: Address: 0x{:X} with {} word(s) lies outside the image", settingsPath,
                        settings.address, settings.wordLength);
    return nullptr;
  }
  return ledger;
}

}  // namespace nvkit::usbwriter::rolling
