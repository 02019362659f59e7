#include "platform/reply_timeout.h"

#include "platform/environment_number.h"

namespace nvkit::platform {

// Any value EnvironmentNumber rejects, including one outside 1 to the ceiling, yields defaultMs.
uint32_t ReplyTimeoutMs(uint32_t defaultMs) {
  return EnvironmentNumber(kReplyTimeoutVariable, 1, kReplyTimeoutCeilingMs).value_or(defaultMs);
}

}  // namespace nvkit::platform
