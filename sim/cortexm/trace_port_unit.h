// The trace port interface unit (TPIU) at 0xE0040000, present when the target is built with trace
// units: port size, clock prescaler, pin protocol and formatter control keep what a debugger
// writes; the supported port sizes (1 to 4 bits) and the formatter status are fixed. No trace
// data leaves the simulated port.
#pragma once

#include <cstdint>

#include "debug_registers.h"

namespace nvkit::sim {

class TracePortUnit {
 public:
  uint32_t ReadRegister(uint32_t offset) const;
  void WriteRegister(uint32_t offset, uint32_t value);

 private:
  uint32_t portSize_ = 1;
  uint32_t prescaler_ = 0;
  uint32_t protocol_ = armv6m::tpiu::kSpprManchester;
  uint32_t formatterControl_ = armv6m::tpiu::kFfcrReset;
};

}  // namespace nvkit::sim
