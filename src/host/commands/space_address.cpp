#include "commands/space_address.h"

#include <fmt/format.h>
#include <nvkit/agdi.h>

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
  int digits;     // hex digits of an offset as printed
};

constexpr SpacePrefix kPrefixes[] = {
    {'C', 0xFF000000, 0x00, 0xFFFF, 4},  // code
    {'X', 0x01000000, 0x00, 0xFFFF, 4},  // xdata
    {'D', 0xF0000000, 0x00, 0x7F, 2},    // data (direct, below the SFRs)
    {'I', 0xF3000000, 0x00, 0xFF, 2},    // idata
    {'S', 0xF0000000, 0x80, 0xFF, 2},    // SFR
};
constexpr uint32_t kSpaceMask = 0xFF000000;
// The driver also names code by top byte 0x00 (bank 0 of the code space).
constexpr uint32_t kCodeBankZero = 0x00000000;

const SpacePrefix* PrefixOf(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return nullptr;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  for (const SpacePrefix& prefix : kPrefixes) {
    if (prefix.letter == letter) return &prefix;
  }
  return nullptr;
}

// The prefix whose space and offset range hold the 8051 driver's address, or null (other banks,
// pdata).
const SpacePrefix* PrefixHolding(uint32_t address) {
  const uint32_t space = (address & kSpaceMask) == kCodeBankZero ? 0xFF000000 : address & kSpaceMask;
  const uint32_t offset = address & ~kSpaceMask;
  for (const SpacePrefix& prefix : kPrefixes) {
    if (prefix.tag == space && offset >= prefix.first && offset <= prefix.last) return &prefix;
  }
  return nullptr;
}

}  // namespace

std::string TargetAddressText(uint32_t family, uint32_t address) {
  const SpacePrefix* prefix = family == AG_FAMILY_8051 ? PrefixHolding(address) : nullptr;
  if (prefix == nullptr) return fmt::format("0x{:08X}", address);
  return fmt::format("{}:0x{:0{}X}", prefix->letter, address & ~kSpaceMask, prefix->digits);
}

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
