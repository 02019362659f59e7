// USB full-speed frames: transfers of one kind get one 1 ms frame each, ending on a frame boundary.
#pragma once

#include <algorithm>
#include <chrono>

namespace nvkit::sim {

class FrameClock {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kFrame{1000};

  FrameClock() : origin_(Clock::now()) {}

  // When a transfer handed over at `now` completes, one per frame behind the previous one.
  Clock::time_point NextSlot(Clock::time_point now) {
    const Clock::time_point earliest = std::max(now, last_ + kFrame);
    const auto frames = (earliest - origin_ + kFrame - Clock::duration(1)) / kFrame;
    last_ = origin_ + frames * kFrame;
    return last_;
  }

 private:
  Clock::time_point origin_;
  Clock::time_point last_{};
};

}  // namespace nvkit::sim
