// Numbers and byte strings on nvdebug's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class Validator;
}

namespace nvkit::host {

// A 32-bit number: decimal, or hexadecimal behind 0x (0X).
std::optional<uint32_t> ParseNumber(std::string_view text);
// True when `text` is a number in that form that does not fit 32 bits.
bool NumberTooLarge(std::string_view text);
// Bytes written as hexadecimal digit pairs in order ("deadbeef" is de ad be ef).
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

// CLI11 checks that report a bad argument in CLI11's own way.
CLI::Validator NumberText();
CLI::Validator HexBytesText();

}  // namespace nvkit::host
