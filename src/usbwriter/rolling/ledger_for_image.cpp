/*
 * Opens the rolling-code ledger only after a trial write shows that the settings' place fits the
 * image. The trial writes "0" into a copy, so the caller's image stays unchanged. Missing or
 * faulty settings skip the trial and are left for RollingCodeLedger::Open to refuse with its own
 * message; Open also fills the recovery notice.
 */
#include "usbwriter/rolling/ledger_for_image.h"

#include <fmt/format.h>

#include "usbwriter/rolling/settings_check.h"

namespace nvkit::usbwriter::rolling {

std::unique_ptr<RollingCodeLedger> OpenLedgerForImage(const std::string& settingsPath, int chipType,
                                                      const std::vector<uint8_t>& image,
                                                      const LedgerOptions& options,
                                                      std::string& notice, std::string& error) {
  // The place is checked first: a value that cannot land in the image is refused before the
  // ledger is touched.
  const auto settings = ReadSettings(settingsPath);
  // A copy, because ApplyRollingCode writes into the span it is given.
  std::vector<uint8_t> probe = image;
  // The trial runs only for settings that exist and pass SettingsProblem; for any others, Open
  // below reports the reason.
  if (settings && !SettingsProblem(settingsPath, *settings, chipType) &&
      !ApplyRollingCode(probe, chipType, *settings, "0")) {
    error = fmt::format("{}: Address: 0x{:X} with {} word(s) lies outside the image", settingsPath,
                        settings->address, settings->wordLength);
    return nullptr;
  }
  return RollingCodeLedger::Open(settingsPath, chipType, options, notice, error);
}

std::unique_ptr<RollingCodeLedger> OpenLedgerForImage(const std::string& settingsPath, int chipType,
                                                      const std::vector<uint8_t>& image,
                                                      std::string& notice, std::string& error) {
  return OpenLedgerForImage(settingsPath, chipType, image, LedgerOptions{}, notice, error);
}

}  // namespace nvkit::usbwriter::rolling
