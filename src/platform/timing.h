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
// The ISP tool's wait: from 5 ms on it first sleeps `ms`, then in every case waits until `ms` more
// have passed, so Delay(10) lasts about 20 ms and Delay(4) about 4 ms. Here both parts are one
// sleep to a deadline on the monotonic clock, which keeps the duration without burning a core
// and without adding the first sleep's lateness to the second.
void Delay(uint32_t ms);

}  // namespace nvkit::platform
