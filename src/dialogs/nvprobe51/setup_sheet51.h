// The 8051 sheet "NV-Probe Setup": the Debug and Flash Download pages. The pages change the
// settings block as the user clicks, so OK and Cancel only end the sheet and Apply has nothing
// left to apply (it stays disabled); what the answer means is the caller's business.
#pragma once

#include <memory>
#include <string>

#include "dialogs/common/property_sheet.h"
#include "settings/setup_sheet51.h"

namespace nvkit::dialogs {

class SetupSheet51 {
 public:
  explicit SetupSheet51(nvprobe51::SetupPages51& pages);

  PropertySheet& Window() { return *window_; }
  // Shows `page` (activating it: the page reads the adapter afresh).
  void ShowPage(nvprobe51::SheetPage page);
  // Runs the sheet modally; true for OK.
  bool Run();
  // Each page drawn to <folder>/debug51.png and flash51.png; false with `error` set.
  bool Screenshots(const std::string& folder, std::string& error);

 private:
  std::unique_ptr<PropertySheet> window_;
};

// The sheet as the driver's view: a Qt application is made when the host runs none.
class QtSetupSheetView final : public nvprobe51::SetupSheetView {
 public:
  bool Run(nvprobe51::SetupPages51& pages, nvprobe51::SheetPage start) override;
  bool DrawPages(nvprobe51::SetupPages51& pages, const std::string& folder,
                 std::string& error) override;
};

}  // namespace nvkit::dialogs
