#include "commands/space_address.h"

#include <CLI/CLI.hpp>
#include <cctype>

#include "commands/number_argument.h"

namespace nvkit::host {
namespace {

struct SpacePrefix {
  char letter;
  uint32_t tag;  // the driver's top byte for the space
  uint32_t first;
  uint32_t last;  // highest offset
};

constexpr SpacePrefix kPrefixes[] = {
    {'C', 0xFF000000, 0x00, 0xFFFF},  // code
    {'X', 0x01000000, 0x00, 0xFFFF},  // xdata
    {'D', 0xF0000000, 0x00, 0x7F},    // data (direct, below the SFRs)
    {'I', 0xF3000000, 0x00, 0xFF},    // idata
    {'S', 0xF0000000, 0x80, 0xFF},    // SFR
};

const SpacePrefix* PrefixOf(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return nullptr;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  for (const SpacePrefix& prefix : kPrefixes) {
    if (prefix.letter == letter) return &prefix;
  }
  return nullptr;
}

}  // namespace

bool HasSpacePrefix(std::string_view text) {
  return PrefixOf(text) != nullptr;
}

std::optional<uint32_t> ParseTargetAddress(std::string_view text) {
  const SpacePrefix* prefix = PrefixOf(text);
  if (prefix == nullptr) return ParseNumber(text);
  const std::optional<uint32_t> offset = ParseNumber(text.substr(2));
  if (!offset || *offset < prefix->first || *offset > prefix->last) return std::nullopt;
  return prefix->tag | *offset;
}

CLI::Validator AddressText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParseTargetAddress(text)) return std::string();
        if (!HasSpacePrefix(text)) {
          return "'" + text + "' is not a 32-bit number (decimal, or hexadecimal with 0x)";
        }
        return "'" + text +
               "' is not an 8051 address (C:, X: up to 0xFFFF, D: up to 0x7F, I: up to 0xFF, "
               "S: 0x80 to 0xFF)";
      },
      "ADDR");
}

}  // namespace nvkit::host
