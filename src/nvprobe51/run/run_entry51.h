// Run control, breakpoints, serial output and the instruction history.
#pragma once

#include <nvkit/agdi.h>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

// Each entry returns 0 (null for BreakFunction) once the driver's fatal flag is set.
uint32_t GoStep(Driver51& driver, uint32_t type, uint32_t count, uint32_t* target);
uint32_t BreakpointInfo(Driver51& driver, uint32_t type, uint32_t* address);
// Returns the record to accept it, or null to refuse it.
AgBreakpoint* BreakFunction(Driver51& driver, uint32_t type, uint32_t* address, AgBreakpoint* bp);
uint32_t Serial(Driver51& driver, uint32_t type, uint32_t channel, const void* data,
                uint32_t value);
uint32_t History(Driver51& driver, uint32_t type, int32_t index, int32_t direction);

}  // namespace nvkit::nvprobe51
