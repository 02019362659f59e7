// Running, stepping and halting the target (AG_GoStep types 2-4), halt detection by polling the
// adapter, and the halt evaluation that fills the IDE's stop record.
#pragma once

#include <chrono>
#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// Status queries while the target runs: back to back for this long after the go, then with a
// gap that doubles up to the ceiling (a halt is seen within about half of it, and an idle run
// costs about a hundred exchanges a second).
inline constexpr std::chrono::milliseconds kBackToBackPolls{20};
inline constexpr std::chrono::milliseconds kRunPollCeiling{8};
// The IDE's windows are refreshed while the target runs (when it asks for it) at most this often.
inline constexpr std::chrono::milliseconds kWindowRefreshInterval{100};
// After a stop command: status back to back, at most this long before the run fails.
inline constexpr std::chrono::milliseconds kHaltWaitLimit{3000};

// Steps `count` instructions (type 2).
void StepInstructions(Driver& driver, uint32_t count);
// Runs until a breakpoint, a stop request or, with `temporary` not kNoTemporary, that address.
void RunUntilStop(Driver& driver, uint32_t temporary);

}  // namespace nvkit::nvprobe
