// The hex dump nvdebug read prints.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nvkit::host {

// Lines "AAAAAAAA: bb bb ...  ascii" of at most 16 bytes each, the first at `address`.
std::string FormatDump(uint32_t address, std::span<const uint8_t> bytes);

}  // namespace nvkit::host
