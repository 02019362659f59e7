/*
 * Forwards each page request to the driver. The queries go to the page rules with the driver, the
 * checks and clicks to its settings block's options word, and the box to the driver's own message
 * box.
 */
#include "settings/setup_pages51.h"

namespace nvkit::nvprobe51 {

DebugPageContent DriverSetupPages51::QueryDebugPage() {
  return nvprobe51::QueryDebugPage(driver_);
}

FlashDeviceRow DriverSetupPages51::QueryFlashDeviceRow() {
  return nvprobe51::QueryFlashDeviceRow(driver_);
}

FlashPageChecks DriverSetupPages51::Checks() {
  return ChecksOf(driver_.Settings().options);
}

void DriverSetupPages51::Click(FlashPageButton button, bool checked) {
  // A reference into the settings block, so the click takes effect at once.
  uint32_t& options = driver_.Settings().options;
  options = AfterClick(options, button, checked);
}

int DriverSetupPages51::ShowMessage(std::string_view text, uint32_t style) {
  return driver_.ShowMessage(text, style);
}

}  // namespace nvkit::nvprobe51
