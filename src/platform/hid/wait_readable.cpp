/*
 * A poll on one descriptor, retried after signal interruptions until a fixed deadline.
 */
#include "platform/hid/wait_readable.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace nvkit::platform::hid {

bool WaitReadable(int fd, uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The remaining time is recomputed on each pass, so a retry after EINTR does not restart the
    // full wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    // A deadline already passed is clamped to 0, so poll only checks once and never blocks.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let the read report the failure
  }
}

}  // namespace nvkit::platform::hid
