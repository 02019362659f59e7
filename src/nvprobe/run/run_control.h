// Running, stepping and halting the target (AG_GoStep types 2-4), halt detection by polling the
// adapter, and the halt evaluation that fills the IDE's stop record.
#pragma once

#include <chrono>
#include <cstdint>

namespace nvkit::nvprobe {

class Driver;

// Status queries while the target runs, at most this often.
inline constexpr std::chrono::milliseconds kRunPollInterval{100};
// How often the run loop looks at the stop request between polls.
inline constexpr std::chrono::milliseconds kStopRequestCheck{1};
// After a stop command: status every 10 ms, at most this long before the adapter counts as lost.
inline constexpr std::chrono::milliseconds kHaltPollInterval{10};
inline constexpr std::chrono::milliseconds kHaltWaitLimit{3000};

// Steps `count` instructions (type 2).
void StepInstructions(Driver& driver, uint32_t count);
// Runs until a breakpoint, a stop request or, with `temporary` not kNoTemporary, that address.
void RunUntilStop(Driver& driver, uint32_t temporary);

}  // namespace nvkit::nvprobe
