/*
 * Checks that SleepMs(20) advances both millisecond tick counts by at least 20, and the
 * performance counter by at least a fiftieth of its frequency.
 */
#include "platform/timing.h"

#include <gtest/gtest.h>

namespace nvkit::platform {
namespace {

TEST(Timing, SleepAdvancesTheClocksByAtLeastItsLength) {
  const uint64_t ticksBefore = TickCount64();
  const uint32_t shortTicksBefore = TickCount();
  const int64_t countBefore = PerformanceCounter();
  ASSERT_GT(PerformanceFrequency(), 0);
  SleepMs(20);
  EXPECT_GE(TickCount64() - ticksBefore, 20u);
  EXPECT_GE(static_cast<uint32_t>(TickCount() - shortTicksBefore), 20u);
  EXPECT_GE(PerformanceCounter() - countBefore, PerformanceFrequency() / 50);
}

}  // namespace
}  // namespace nvkit::platform
