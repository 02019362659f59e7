// How long an RTT reader waits before its next look: not at all while data flows (a burst is
// read back to back), then an interval that doubles after each empty look up to the idle rate.
#pragma once

#include <algorithm>
#include <chrono>

namespace nvkit::host::rtt {

class PollSchedule {
 public:
  static constexpr std::chrono::milliseconds kIdleInterval{50};
  static constexpr std::chrono::milliseconds kFirstInterval{1};

  explicit PollSchedule(std::chrono::milliseconds idle = kIdleInterval) : idle_(idle) {}

  // After a look that found data (or not): the wait before the next.
  std::chrono::milliseconds Next(bool foundData) {
    wait_ = foundData ? std::chrono::milliseconds{0} : std::clamp(wait_ * 2, kFirstInterval, idle_);
    return wait_;
  }

 private:
  std::chrono::milliseconds idle_;
  std::chrono::milliseconds wait_ = idle_;
};

}  // namespace nvkit::host::rtt
