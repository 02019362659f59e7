// What enumeration shows of an NV-Probe, whichever firmware model answers behind it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/vhid/device_model.h"

namespace nvkit::sim::probe {

// 64-byte reports behind report ID 0, the maker's strings, an instance text built from the
// USB identifiers and the serial number, and the firmware version as the device release number
// (major in the high byte, the low byte of minor in the low byte).
DeviceDescriptor ProbeDescriptor(uint16_t vendorId, uint16_t productId, const std::string& path,
                                 const std::string& serial, uint16_t firmwareMajor,
                                 uint16_t firmwareMinor);

}  // namespace nvkit::sim::probe
