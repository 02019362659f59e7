/*
 * Parses the numbers and hexadecimal byte strings given on nvdebug's command line, and wraps those
 * parsers as CLI11 validators. ParseNumber and NumberTooLarge share one reader, ReadNumber.
 * ReadNumber reports through an out flag whether a well-formed number overflowed 32 bits, so a
 * caller can tell "not a number" apart from "too large". The validators call the same parsers, so
 * text that passed a check also parses when the command later reads it.
 */
#include "commands/number_argument.h"

#include <CLI/CLI.hpp>
#include <charconv>

#include "platform/text_basics.h"

namespace nvkit::host {
namespace {

// The digit's value (0-15), or nothing for any character platform::HexDigitValue rates negative.
std::optional<uint8_t> HexDigit(char c) {
  const int value = platform::HexDigitValue(c);
  if (value < 0) return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace

namespace {

// The digits of a decimal or 0x number, read into 64 bits; `tooLarge` when they do not fit 32.
std::optional<uint32_t> ReadNumber(std::string_view text, bool& tooLarge) {
  // Reset first, so every rejection other than overflow leaves the flag false.
  tooLarge = false;
  int base = 10;
  // Only a leading 0x or 0X switches to base 16; "0x" alone leaves the text empty and is refused
  // by the next check.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  // Reading into 64 bits lets the range test below catch values just above 32 bits: "0x1FFFFFFFF"
  // reads as 8589934591 with no error and is then flagged too large. from_chars takes no sign,
  // blank or prefix beyond the one removed, so "-5" and " 5" stop at their first character.
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // Trailing text such as "12k" is refused here; an out-of-range number still consumes all its
  // digits, so it passes this check and is flagged on the next line.
  if (stop != end) return std::nullopt;
  tooLarge = error == std::errc::result_out_of_range || value > 0xFFFFFFFFu;
  if (error != std::errc{} || tooLarge) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<uint32_t> ParseNumber(std::string_view text) {
  bool tooLarge = false;
  return ReadNumber(text, tooLarge);
}

bool NumberTooLarge(std::string_view text) {
  bool tooLarge = false;
  ReadNumber(text, tooLarge);
  return tooLarge;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  // Digits are taken in pairs, so empty text or an odd count such as "abc" is refused before any
  // byte is built.
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = HexDigit(text[i]);
    const auto low = HexDigit(text[i + 1]);
    if (!high || !low) return std::nullopt;
    // The first digit of a pair is the high nibble: 'd','e' gives 0xDE.
    bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

CLI::Validator NumberText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // CLI11 takes an empty string as acceptance and any other string as the error it reports.
        return ParseNumber(text) ? std::string()
                                 : "'" + text +
                                       "' is not a 32-bit number (decimal, or hexadecimal with "
                                       "0x)";
      },
      "NUMBER");
}

CLI::Validator HexBytesText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return ParseHexBytes(text) ? std::string()
                                   : "'" + text +
                                         "' is not a string of hexadecimal byte pairs "
                                         "(e.g. deadbeef)";
      },
      "HEX");
}

}  // namespace nvkit::host
