// The sheet "NV-Probe Setup": the Debug page and, when opened from the project options, the
// Flash Download page. The pages edit a working copy; OK and Apply hand it to the caller's
// record, Cancel leaves the record as it was.
#pragma once

#include <memory>
#include <string>

#include "dialogs/common/property_sheet.h"
#include "dialogs/nvprobe/routed_message_box.h"
#include "setup/debug_page_rules.h"
#include "setup/flash_page_rules.h"

namespace nvkit::dialogs {

class SetupSheet {
 public:
  // `boxes` takes the pages' message boxes.
  SetupSheet(nvprobe::DriverOptions& record, nvprobe::SetupHost& host,
             platform::MessageBoxSink& boxes, bool throughCapability);
  ~SetupSheet();
  SetupSheet(const SetupSheet&) = delete;
  SetupSheet& operator=(const SetupSheet&) = delete;

  PropertySheet& Window() { return *window_; }
  // Shows page `index` (0 Debug, 1 Flash Download when present).
  void ShowPage(int index);
  // Runs the sheet modally; true when the record took the pages' values (OK, or Apply before).
  bool Run();
  // Pictures of each page and the algorithm chooser as <folder>/debug.png, flash.png and
  // chooser.png; false with `error` set when one was not written.
  bool Screenshots(const std::string& folder, std::string& error);
  // The chooser "Add" runs; tests and pictures replace how it is shown.
  void SetChooserRunner(std::function<bool(nvprobe::AlgorithmChooserRules&)> runner) {
    chooserRunner_ = std::move(runner);
  }

 private:
  bool RunChooser(nvprobe::AlgorithmChooserRules& chooser);

  nvprobe::DriverOptions& record_;
  nvprobe::DriverOptions working_;
  nvprobe::SetupHost& host_;
  platform::MessageBoxSink& boxes_;
  nvprobe::DebugPageRules debugRules_;
  nvprobe::FlashPageRules flashRules_;
  std::unique_ptr<PropertySheet> window_;
  std::function<bool(nvprobe::AlgorithmChooserRules&)> chooserRunner_;
  bool applied_ = false;
};

}  // namespace nvkit::dialogs
