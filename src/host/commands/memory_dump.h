// The hex dump nvdebug read prints.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <span>
#include <string>

namespace nvkit::host {

// Lines "AAAAAAAA: bb bb ...  ascii" of at most 16 bytes each, the first at `address`; for an
// 8051 target the lines start with the address in its space ("X:0x0100: bb bb ...").
std::string FormatDump(uint32_t address, std::span<const uint8_t> bytes,
                       uint32_t family = AG_FAMILY_CORTEX_M);

}  // namespace nvkit::host
