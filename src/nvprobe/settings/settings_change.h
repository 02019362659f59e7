// Settings changed during a session from the driver's menu ("Debug Settings..."), and the
// reconfiguration that takes them over at once or after the target halts.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// The menu command: shows the settings sheet and, when the user accepts changed values and
// confirms, hands the new options to the IDE and reconfigures (now, or after the halt it asks
// for while the target runs).
void ChangeSettingsDuringSession(Driver& driver);
// Takes the settings over: the link starts again with the new clock and port (the core is not
// reset, so it stays halted where it was), then the core clock and trace follow. 0, or the
// status that failed (also recorded as the pending error).
uint32_t Reconfigure(Driver& driver);
// For run control when its AG_GoStep call ends: reconfigures if a change waits for the halt; a
// failure sets the fatal flag.
void CarryOutPendingReconfiguration(Driver& driver);

}  // namespace nvkit::nvprobe
