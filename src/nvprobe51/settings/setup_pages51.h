// What the setup sheet's pages ask of the driver: the content they show each time they become
// active, the Flash Download page's checks and clicks, and a box for what stops the sheet. The
// driver implements it over its settings block and adapter; the dialog library, loaded beside
// the driver, only calls it (both are built from this tree with the same compiler).
// Called on the thread that shows the sheet; the queries block for at most the adapter's reply
// time-outs.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings/debug_page51.h"
#include "settings/flash_download_page51.h"

namespace nvkit::nvprobe51 {

class SetupPages51 {
 public:
  virtual ~SetupPages51() = default;
  virtual DebugPageContent QueryDebugPage() = 0;
  virtual FlashDeviceRow QueryFlashDeviceRow() = 0;
  // The Flash Download page's buttons as the options word sets them.
  virtual FlashPageChecks Checks() = 0;
  // A click that left `button` checked or not; the settings block changes at once.
  virtual void Click(FlashPageButton button, bool checked) = 0;
  // A box over the IDE (or the platform's box without one); the answer.
  virtual int ShowMessage(std::string_view text, uint32_t style) = 0;
};

// The pages over a driver: its settings block, its adapter and its boxes.
class DriverSetupPages51 final : public SetupPages51 {
 public:
  explicit DriverSetupPages51(Driver51& driver) : driver_(driver) {}
  DebugPageContent QueryDebugPage() override;
  FlashDeviceRow QueryFlashDeviceRow() override;
  FlashPageChecks Checks() override;
  void Click(FlashPageButton button, bool checked) override;
  int ShowMessage(std::string_view text, uint32_t style) override;

 private:
  Driver51& driver_;
};

}  // namespace nvkit::nvprobe51
