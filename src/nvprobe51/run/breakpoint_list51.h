// The IDE's breakpoint list as the go sequence uses it: counts by type, lookups by address, and
// the install and remove passes that place execution breakpoints in the adapter.
#pragma once

#include <nvkit/agdi.h>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

inline constexpr uint32_t kNoGoTarget = 0xFFFFFFFF;

bool IsEnabledExecution(const AgBreakpoint& bp);
BreakpointCounts CountBreakpoints(const AgBreakpoint* head);
// The first enabled execution breakpoint at `address` (compared as code addresses), or null.
AgBreakpoint* EnabledExecutionAt(AgBreakpoint* head, uint32_t address);

enum class Pass { kInstall, kRemove };
// False when an adapter command failed (its message shown, the fatal flag set).
bool RunBreakpointPass(Driver51& driver, Pass pass, uint32_t goTarget);
// Sends Set or Remove breakpoint for one address; the refusal message on failure.
bool PlaceBreakpoint(Driver51& driver, Pass pass, uint32_t address);

enum class CheckResult { kContinue, kStop };
// The stepping loop's check at the current PC: pass counts and command texts.
CheckResult CheckBreakpointAtPc(Driver51& driver);

}  // namespace nvkit::nvprobe51
