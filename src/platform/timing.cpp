#include "platform/timing.h"

#include <chrono>
#include <thread>

namespace nvkit::platform {

namespace {
using Clock = std::chrono::steady_clock;
}

uint64_t TickCount64() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

uint32_t TickCount() {
  return static_cast<uint32_t>(TickCount64());
}

int64_t PerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

int64_t PerformanceFrequency() {
  return 1'000'000'000;
}

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace nvkit::platform
