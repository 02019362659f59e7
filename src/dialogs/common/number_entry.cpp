#include "dialogs/common/number_entry.h"

#include <fmt/format.h>

#include <cctype>

namespace nvkit::dialogs {
namespace {

std::optional<uint32_t> DigitValue(char c, uint32_t base) {
  uint32_t digit = 0;
  if (c >= '0' && c <= '9') {
    digit = static_cast<uint32_t>(c - '0');
  } else if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
    digit = static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  } else {
    return std::nullopt;
  }
  if (digit >= base) return std::nullopt;
  return digit;
}

bool HexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

std::optional<uint32_t> ReadNumberText(std::string_view text) {
  text = text.substr(0, kNumberFieldLength);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  uint32_t base = 10;
  if (HexPrefix(text)) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text.front() == '0') {
    base = 8;  // the leading 0 is itself an octal digit
  }
  uint32_t value = 0;
  bool anyDigit = false;
  for (char c : text) {
    const std::optional<uint32_t> digit = DigitValue(c, base);
    if (!digit) break;
    value = value * base + *digit;
    anyDigit = true;
  }
  if (!anyDigit) return std::nullopt;
  return value;
}

std::string FormatNumberField(NumberFieldKind kind, uint32_t value) {
  if (kind == NumberFieldKind::kHex16) return fmt::format("0x{:04X}", value & 0xFFFFu);
  return fmt::format("0x{:08X}", value);
}

NumberEntry EnterNumber(NumberFieldKind kind, std::string_view input, uint32_t previous) {
  const std::optional<uint32_t> read = ReadNumberText(input);
  NumberEntry entry;
  entry.accepted = read.has_value();
  entry.value = read ? *read : previous;
  if (kind == NumberFieldKind::kHex16) entry.value &= 0xFFFFu;
  entry.text = FormatNumberField(kind, entry.value);
  return entry;
}

}  // namespace nvkit::dialogs
