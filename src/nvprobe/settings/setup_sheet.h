// The driver's settings sheet, shown by its dialog library (loaded beside the driver at the first
// sheet). Without the library or a display the sheet ends as not accepted after a box that says
// why; the driver itself never needs a window system.
#pragma once

#include <string>

#include "options/driver_options.h"
#include "settings/settings_state.h"

namespace nvkit::nvprobe {

class Driver;

// Shows the sheet on `page`, editing `options` when the user accepts it.
bool ShowSetupSheet(Driver& driver, DriverOptions& options, SheetPage page, bool throughCapability);
// Draws the sheet as ShowSetupSheet would show it (every page, then the algorithm chooser) into
// `folder` without waiting for anyone; false with `error` set when a picture was not written.
bool RenderSetupSheet(Driver& driver, DriverOptions& options, SheetPage page,
                      const std::string& folder, std::string& error);

}  // namespace nvkit::nvprobe
