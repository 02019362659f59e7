// The trace windows as the driver's menu and the IDE reach them: the "_Trace" menu commands
// toggle a window, the window-state record's update and close functions refresh or close it.
// The windows live in the dialog library, loaded at the first one; the driver talks to an open
// window through the handle its window-state record holds. Called on the IDE's window thread.
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

class Driver;

// Closes the window when it is open, else opens it (at its stored position, when it has one);
// a window that cannot be opened is reported in a box.
void ToggleTraceWindow(Driver& driver, uint32_t windowId);
// Refreshes the window when it exists and its record marks it open.
void UpdateTraceWindow(Driver& driver, uint32_t windowId);
// Closes the window when it exists.
void CloseTraceWindow(Driver& driver, uint32_t windowId);
// Draws the three windows as they would show now into `folder` (<name>.png); false with
// `error` set when a picture was not written.
bool DrawTraceWindows(Driver& driver, const std::string& folder, std::string& error);

}  // namespace nvkit::nvprobe
