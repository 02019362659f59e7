// How long the tools wait for a device's reply. NVKIT_REPLY_TIMEOUT_MS replaces every such wait
// (the drivers' reply time-outs, the virtual bus's transfer time-out) for one process: the test
// suites set it short, so a fault that only costs a time-out costs little, and it can be raised
// to diagnose a slow link. Messages that name a time-out name the wait in effect.
#pragma once

#include <cstdint>

namespace nvkit::platform {

inline constexpr const char* kReplyTimeoutVariable = "NVKIT_REPLY_TIMEOUT_MS";
inline constexpr uint32_t kReplyTimeoutCeilingMs = 600000;

// NVKIT_REPLY_TIMEOUT_MS when it holds a whole number of milliseconds from 1 to the ceiling,
// `defaultMs` otherwise.
uint32_t ReplyTimeoutMs(uint32_t defaultMs);

}  // namespace nvkit::platform
