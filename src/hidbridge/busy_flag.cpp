/*
 * A byte-sized busy flag that exchanges can set, test or wait to claim; clearing it wakes any
 * waiting claimers.
 */
#include "hidbridge/busy_flag.h"

#include <chrono>

namespace nvkit::hidbridge {

uint8_t BusyFlag::Set(uint32_t value) {
  const auto stored = static_cast<uint8_t>(value & 0xFF);
  {
    std::lock_guard lock(mutex_);
    // The value is stored under the mutex so that a claimer between checking its predicate and
    // starting to wait cannot miss the wake-up.
    value_.store(stored, std::memory_order_release);
  }
  if (stored == 0) cleared_.notify_all();
  return stored;
}

bool BusyFlag::Claim(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  return cleared_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
    uint8_t clear = 0;
    return value_.compare_exchange_strong(clear, 1, std::memory_order_acq_rel);
  });
}

}  // namespace nvkit::hidbridge
