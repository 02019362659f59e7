// Texts the Flash Download page and the algorithm chooser show for an FLM file's device.
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

// "On-chip Flash", "Ext. Flash SPI", ... "Invalid Device" for a type without a name.
std::string DeviceTypeText(uint32_t deviceType);
// A size in bytes as "%uG", "%uM", "%uk" when it is a whole number of those, else "%u".
std::string FormatSize(uint32_t bytes);
// "%08XH - %08XH" from `start` to the last byte.
std::string AddressRangeText(uint32_t start, uint32_t size);

}  // namespace nvkit::nvprobe
