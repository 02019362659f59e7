/*
 * Prints and parses code locations in the style of one driver family. DialectOf gives 8051 targets
 * a four-digit, 16-bit code space with the "C:" prefix, and every other family the struct
 * defaults. CodeAddressText and ParseCodeLocation then format and read locations by those fields.
 */
#include "commands/session_dialect.h"

#include <fmt/format.h>
#include <nvkit/agdi.h>

#include "commands/number_argument.h"
#include "commands/space_address.h"

namespace nvkit::host {

SessionDialect DialectOf(uint32_t family) {
  // Cortex-M and any other non-8051 family get eight digits, a full 32-bit mask and no prefix or
  // tag.
  if (family != AG_FAMILY_8051) return SessionDialect{};
  return SessionDialect{
      .pcDigits = 4,
      .pcMask = 0xFFFF,
      .codePrefix = "C:",
      .codeTag = 0xFF000000,
      .codeLast = 0xFFFF,
      .hasWatchpoints = false,
      .driverCountsHits = false,
  };
}

std::string CodeAddressText(const SessionDialect& dialect, uint32_t address) {
  // For 8051, 0xFF000062 is masked to 0x62 and printed as "C:0x0062".
  return fmt::format("{}0x{:0{}X}", dialect.codePrefix, address & dialect.pcMask,
                     dialect.pcDigits);
}

std::optional<uint32_t> ParseCodeLocation(const SessionDialect& dialect, const std::string& text) {
  // Prefixed text is checked against its own space's limits, not codeLast.
  if (HasSpacePrefix(text)) return ParseTargetAddress(text);
  const std::optional<uint32_t> number = ParseNumber(text);
  // On 8051, "0x100" becomes 0xFF000100, and "0x10000" is refused as past codeLast.
  if (!number || *number > dialect.codeLast) return std::nullopt;
  return dialect.codeTag | *number;
}

}  // namespace nvkit::host
