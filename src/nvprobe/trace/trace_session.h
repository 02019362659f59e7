// Trace in a debug session: the connect sequence, a core clock change and a renewed
// configuration all bring the trace units in line with the settings.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// ARMv6-M has no register that tells how many external interrupts a core has: the exception
// statistics hold the architecture's maximum.
inline constexpr uint32_t kTraceExternalInterrupts = 32;

// With the trace enable bit of traceFlags set: on the SW port creates the trace record buffer
// unless it exists (1 when its memory cannot be obtained) and runs SetupTrace; on JTAG 16.
// 0 when trace is off.
uint32_t SetUpTrace(Driver& driver);

}  // namespace nvkit::nvprobe
