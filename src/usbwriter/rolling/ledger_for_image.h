// Opening the rolling-code ledger for a run: the settings must exist and pass their checks, the
// ledger must be reachable, and the value's place must lie within the image, so that no chip is
// programmed with a value written elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "usbwriter/rolling/rolling_code_ledger.h"

namespace nvkit::usbwriter::rolling {

// Nothing, with the reason in `error`, when the ledger cannot be opened or the value would not
// fit the image; a recovery notice of the ledger in `notice`.
std::unique_ptr<RollingCodeLedger> OpenLedgerForImage(const std::string& settingsPath, int chipType,
                                                      const std::vector<uint8_t>& image,
                                                      const LedgerOptions& options,
                                                      std::string& notice, std::string& error);
// The same with the ledger the settings name and the host's name as the station.
std::unique_ptr<RollingCodeLedger> OpenLedgerForImage(const std::string& settingsPath, int chipType,
                                                      const std::vector<uint8_t>& image,
                                                      std::string& notice, std::string& error);

}  // namespace nvkit::usbwriter::rolling
