// The setup sheet "NV-Probe Setup" and the ways it is opened: from the IDE's project options
// (DllUv3Cap 1 on the Debug page, 110 on the Flash Download page) and from the extension menu's
// "Target Settings" during a debug session. The sheet itself is a view installed by the GUI
// library; its pages change the settings block at once through the page rules
// (debug_page51.h, flash_download_page51.h).
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <string>

#include "frame/driver51.h"
#include "settings/setup_pages51.h"

namespace nvkit::nvprobe51 {

inline constexpr const char* kSetupSheetCaption = "NV-Probe Setup";
inline constexpr const char* kNothingToDoText =
    "Nothing to do. All Download Functions are now disabled.";
inline constexpr const char* kNothingToDoCaption = "Flash Download Warning";
inline constexpr const char* kConfigurationChangedText =
    "Configuration has been changed, take new values ?";
inline constexpr const char* kConfigurationChangedCaption = "Target Monitor Notification";

enum class SheetPage : int { kDebug = 0, kFlashDownload = 1 };

// Contract: Run shows the sheet modally on `start` and returns once it is closed, true for OK;
// what stops it from showing is told through `pages` and counts as cancelled. DrawPages draws
// each page to <folder>/debug51.png and flash51.png without waiting for anyone. Called on the
// IDE's thread; the pages read and change the settings block through `pages` as the user clicks.
class SetupSheetView {
 public:
  virtual ~SetupSheetView() = default;
  virtual bool Run(SetupPages51& pages, SheetPage start) = 0;
  // False with `error` set when a picture was not written (by default: none can be). Every
  // member is inline: the dialog library implements this without linking the driver.
  virtual bool DrawPages(SetupPages51&, const std::string&, std::string& error) {
    error = "this sheet draws no pictures";
    return false;
  }
};

// Installs the sheet for this module and returns the one before; with none installed the sheet
// cannot open and every opening counts as cancelled.
SetupSheetView* SetSetupSheetView(SetupSheetView* view);

// DllUv3Cap 1 and 110: reads the IDE's texts, opens the sheet, and on OK writes the options text
// back (110 then warns when no download function is left). 1 on OK, else 0.
uint32_t SetupFromProject(Driver51& driver, AgSetupRecord* record, SheetPage start);

// The sheet's pages drawn for the IDE's texts in `record` (SetupSheetView::DrawPages); the
// settings block is left as the texts give it. False with `error` set when none was drawn.
bool DrawSetupSheet(Driver51& driver, const AgSetupRecord* record, const std::string& folder,
                    std::string& error);

// "Target Settings": cancelled keeps the settings as they were; OK with a change asks whether to
// take the new values.
void TargetSettingsFromSession(Driver51& driver);

}  // namespace nvkit::nvprobe51
