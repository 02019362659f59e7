// The process-wide busy flag that keeps one adapter exchange from interleaving with another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace nvkit::hidbridge {

class BusyFlag {
 public:
  // Stores the value's low byte and returns it; a 0 wakes the claimers.
  uint8_t Set(uint32_t value);
  bool IsSet() const { return value_.load(std::memory_order_acquire) != 0; }
  // Waits up to `timeoutMs` for the flag to be clear and sets it to 1 in the same step.
  bool Claim(uint32_t timeoutMs);

 private:
  std::atomic<uint8_t> value_{0};
  std::mutex mutex_;
  std::condition_variable cleared_;
};

}  // namespace nvkit::hidbridge
