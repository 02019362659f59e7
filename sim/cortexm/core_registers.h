// Core registers by debug core register selector (DCRSR.REGSEL), mapped onto the emulator's
// registers with the ARMv6-M rules: PC writes keep the execution state, xPSR holds only the
// flags and the T bit, CONTROL/PRIMASK share one selector.
#pragma once

#include <cstdint>

#include "unicorn_core.h"

namespace nvkit::sim {

bool ReadCoreRegisterBySelector(UnicornCore& core, uint32_t selector, uint32_t& value);
bool WriteCoreRegisterBySelector(UnicornCore& core, uint32_t selector, uint32_t value);

// xPSR.T: the core executes Thumb code only while it is set.
inline constexpr uint32_t kXpsrThumb = 1u << 24;

// The address to resume at: PC with the T bit as bit 0.
uint32_t ResumeAddress(UnicornCore& core);

}  // namespace nvkit::sim
