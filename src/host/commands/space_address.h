// Target addresses on nvdebug's command line: a number, or for 8051 targets an offset behind
// its memory space's prefix as 8051 users write it — C:0x0100 code, D:0x30 data, I:0x80 idata,
// X:0x0000 xdata, S:0x90 SFR — turned into the driver's 32-bit address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class Validator;
}

namespace nvkit::host {

std::optional<uint32_t> ParseTargetAddress(std::string_view text);
// True when the text carries a space prefix.
bool HasSpacePrefix(std::string_view text);
CLI::Validator AddressText();

// An address as the user of the target writes it: for 8051 targets the space prefix and the
// offset ("D:0x08", "S:0x90", "I:0x80", "X:0x0100", "C:0x0000"), otherwise "0x%08X".
std::string TargetAddressText(uint32_t family, uint32_t address);

}  // namespace nvkit::host
