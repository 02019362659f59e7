#include "platform/timing.h"

#include <time.h>

#include <cerrno>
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

namespace {

void WaitUntil(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

void Delay(uint32_t ms) {
  constexpr uint32_t kSleepFrom = 5;
  if (ms == 0) return;
  // Both parts end on one deadline taken on entry: the first sleep's oversleep is not added to
  // the second part, and there is one wake-up instead of two.
  const uint64_t total = uint64_t{ms >= kSleepFrom ? 2 * ms : ms} * 1'000'000;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const uint64_t nanoseconds = static_cast<uint64_t>(deadline.tv_nsec) + total;
  deadline.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  WaitUntil(deadline);
}

}  // namespace nvkit::platform
