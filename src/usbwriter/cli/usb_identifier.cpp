/*
 * Reads USB vendor and product identifiers as one to four hex digits, with an optional "0x", and
 * wraps that parser as a CLI11 validator. The validator rewrites the option's text to decimal,
 * which lets CLI11 then read it as an ordinary number.
 */
#include "usbwriter/cli/usb_identifier.h"

#include <cctype>
#include <string>

namespace nvkit::usbwriter::cli {

std::optional<uint16_t> ParseUsbIdentifier(std::string_view text) {
  constexpr std::size_t kMostDigits = 4;
  // The prefix is removed only when text follows it, so a bare "0x" keeps its 'x' and fails the
  // digit check.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // At most four digits keep the value within 16 bits: "0xFFFF" gives 65535.
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  uint16_t value = 0;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    // Each digit shifts the value one hex place: "7300" gives 0x7300 = 29440.
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

CLI::Validator UsbIdentifier() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const auto value = ParseUsbIdentifier(text);
        if (!value)
          return "\"" + text + "\" is not a USB identifier (hexadecimal, e.g. FFF1 or 0x7300)";
        // The decimal text is what CLI11 then parses: "FFF1" becomes "65521".
        text = std::to_string(*value);
        return {};
      },
      "HEX", "USB identifier");
}

}  // namespace nvkit::usbwriter::cli
