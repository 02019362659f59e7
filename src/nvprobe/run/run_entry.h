// Run-control entry points. Running, stepping and breakpoints arrive with the run-control layer;
// until then runs and steps do nothing and breakpoint queries find no attribute page.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

uint32_t GoStep(Driver& driver, uint32_t type, uint32_t count, uint32_t* address);
uint32_t BreakpointInfo(Driver& driver, uint32_t type, uint32_t* address);
AgBreakpoint* BreakFunction(Driver& driver, uint32_t type, uint32_t* address, AgBreakpoint* bp);
uint32_t Serial(Driver& driver, uint32_t type, uint32_t channel, const void* data, uint32_t value);

}  // namespace nvkit::nvprobe
