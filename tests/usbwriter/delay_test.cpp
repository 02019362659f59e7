#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "platform/timing.h"

namespace nvkit::platform {
namespace {

using std::chrono::milliseconds;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

milliseconds Timed(uint32_t ms) {
  const auto start = std::chrono::steady_clock::now();
  Delay(ms);
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// From 5 ms on the wait is doubled (sleep, then the same again); below it is the wait alone.
TEST(Delay, LastsAtLeastItsSpecifiedDuration) {
  EXPECT_GE(Timed(4), milliseconds(4));
  EXPECT_GE(Timed(5), milliseconds(10));
  EXPECT_GE(Timed(20), milliseconds(40));
  EXPECT_GE(Timed(0), milliseconds(0));
}

TEST(Delay, DoesNotBurnTheProcessor) {
  const double before = ThreadCpuMs();
  Delay(50);
  EXPECT_LT(ThreadCpuMs() - before, 20.0);
}

}  // namespace
}  // namespace nvkit::platform
