// The core clock as the IDE's virtual register "CLOCK".
#pragma once

#include <nvkit/agdi.h>

namespace nvkit::nvprobe {

class Driver;

// After connect (not download-only): releases the IDE's virtual-register table entries, and when
// the IDE has "CLOCK" names it "CORE_CLK", sets it to coreClock and watches it.
void DefineClockRegister(Driver& driver);
// The user changed "CLOCK": while the target runs the old coreClock is written back; otherwise
// the value becomes coreClock (0 taken as 1) and trace timing is set up again.
void ClockRegisterChanged(Driver& driver, AgVirtualRegister* reg, const AgValue* value);
// Writes coreClock to "CLOCK" if the IDE has it.
void PublishCoreClock(Driver& driver);

}  // namespace nvkit::nvprobe
