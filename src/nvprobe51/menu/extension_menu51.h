// The extension menu the 8051 driver hands to the IDE (AG_Init item 7): "Target Settings" and
// "Modeless Dialog" with its dialog record, and the functions over every record: update all
// (AG_Init item 8) and close the open ones (the end of the session).
#pragma once

#include <nvkit/agdi.h>

namespace nvkit::nvprobe51 {

AgMenuEntry* ExtensionMenu();
// The record of the "Modeless Dialog" entry.
AgWindowState& ModelessRecord();
void UpdateAllWindows();
void CloseOpenWindows();

}  // namespace nvkit::nvprobe51
