/*
 * Checks the platform Delay and a programming run's wait. The tests measure how long each lasts by
 * the steady clock, and that Delay sleeps rather than spins, using this thread's own CPU time.
 * They also check how the wait-percent environment setting scales or cancels a run's wait.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "platform/scoped_environment.h"
#include "platform/timing.h"
#include "usbwriter/run/run_parameters.h"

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
  // A busy wait of 50 ms would use close to 50 ms of CPU; under 20 ms shows the thread slept.
  EXPECT_LT(ThreadCpuMs() - before, 20.0);
}

milliseconds TimedRunWait(uint32_t ms) {
  const usbwriter::run::RunParameters parameters = usbwriter::run::ParametersFor(9);
  const auto start = std::chrono::steady_clock::now();
  usbwriter::run::WaitFor(parameters, ms);
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

// A programming run waits the tool's Delay in full, or the share NVKIT_ISP_WAIT_PERCENT gives.
TEST(RunWaits, AreTheToolsDelayOrTheShareTheSettingGives) {
  const char* variable = usbwriter::run::kIspWaitPercentVariable;
  {
    const testing::ScopedEnvironment unset(variable, nullptr);
    EXPECT_GE(TimedRunWait(20), milliseconds(40));
  }
  {
    // A percentage above 100 is expected to be ignored, so the wait stays at the unset value: at
    // least 40 ms for 20.
    const testing::ScopedEnvironment wrong(variable, "101");
    EXPECT_GE(TimedRunWait(20), milliseconds(40));
  }
  {
    const testing::ScopedEnvironment half(variable, "50");
    // At 50 percent, a 40 ms wait doubled as Delay does from 5 ms on is expected to take at least
    // 40 ms.
    EXPECT_GE(TimedRunWait(40), milliseconds(40));
  }
  const testing::ScopedEnvironment none(variable, "0");
  // At 0 percent even a 2000 ms wait must return in less than 2000 ms.
  EXPECT_LT(TimedRunWait(2000), milliseconds(2000));
}

}  // namespace
}  // namespace nvkit::platform
