// The ROM table at 0xE00FF000: lists the system control space, the DWT and the breakpoint unit
// (and, on a target with trace units, the ITM and the TPIU) so that a debugger can find them.
#pragma once

#include <cstdint>

namespace nvkit::sim {

// Read of the word at `offset` within the ROM table's 4 KiB window; reserved words read 0.
uint32_t ReadRomTable(uint32_t offset, bool withTraceUnits = false);

}  // namespace nvkit::sim
