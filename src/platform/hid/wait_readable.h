// A bounded wait for a file descriptor to become readable.
#pragma once

#include <cstdint>

namespace nvkit::platform::hid {

// Waits until `fd` is readable (or hung up, or failed) or `timeoutMs` passes; false on time-out.
bool WaitReadable(int fd, uint32_t timeoutMs);

}  // namespace nvkit::platform::hid
