// Semihosting on a driver session: the step after a halt on BKPT 0xAB (read R0 and R1, carry out
// the call, write R0 and the PC past the BKPT). Every driver call is an adapter exchange or more,
// so the registers are read once and written once.
#pragma once

#include <optional>

#include "ide/ide_session.h"
#include "ide/session_memory.h"
#include "semihosting/semihosting_calls.h"

namespace nvkit::host {

// True when the halfword at `pc` is BKPT 0xAB (the core halted on a semihosting call).
bool HaltedOnSemihostingCall(IdeSession& session, uint32_t pc);

// Carries out the call of a core halted at `pc` on BKPT 0xAB and leaves the core ready to go on
// after it; nothing when the driver refused a register access.
std::optional<semihosting::CallResult> ServeSemihostingCall(IdeSession& session,
                                                            semihosting::SemihostingCalls& calls,
                                                            uint32_t pc);

}  // namespace nvkit::host
