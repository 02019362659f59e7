// Interrupt reports to and from the adapter: one output report per command, one or more input
// reports per reply.
#pragma once

#include <cstdint>

#include "hidbridge/bridge_state.h"

namespace nvkit::hidbridge {

// Payload bytes taken from one input report.
inline constexpr uint32_t kReportPayload = 64;

uint32_t ReportOut(BridgeState& state, uint32_t index, const uint8_t* data, uint32_t length);
uint32_t ReportIn(BridgeState& state, uint32_t index, uint8_t* buffer, uint32_t length,
                  uint32_t timeoutMs);

}  // namespace nvkit::hidbridge
