// Timing: tick counts, a high-resolution counter and sleeping.
#pragma once

#include <cstdint>

namespace nvkit::platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
uint32_t TickCount();
// Milliseconds since an arbitrary start, never wrapping.
uint64_t TickCount64();
// QueryPerformanceCounter / QueryPerformanceFrequency (counts per second).
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
// Sleep for `ms` milliseconds (0 yields).
void SleepMs(uint32_t ms);

}  // namespace nvkit::platform
