// The two feature-report helpers.
#pragma once

#include <cstdint>

#include "hidbridge/bridge_state.h"

namespace nvkit::hidbridge {

// Sends `report` (report ID first, the device's feature report length) to the first present
// device with both identifiers that opens; the device table is left alone.
bool SetFeatureById(uint16_t vendorId, uint16_t productId, const uint8_t* report);
// Sends report ID 0 and `length` bytes as one feature report to a table entry; returns `length`
// when accepted, 0 otherwise (also when the bytes do not fit the entry's feature report).
uint32_t ReportOutAsFeature(BridgeState& state, uint32_t index, const uint8_t* data,
                            uint32_t length);

}  // namespace nvkit::hidbridge
