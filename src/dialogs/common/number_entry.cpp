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

// The digits of `text` in `base`, all of them; nothing when one does not fit or the value does
// not fit in 32 bits.
std::optional<uint32_t> ReadDigits(std::string_view text, uint32_t base) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const std::optional<uint32_t> digit = DigitValue(c, base);
    if (!digit) return std::nullopt;
    value = value * base + *digit;
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

// The whole text must be the number: a slip such as a trailing letter or a digit too many would
// otherwise quietly become another address.
std::optional<uint32_t> ReadNumberText(std::string_view text) {
  text = text.substr(0, kNumberFieldLength);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0)
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
    text.remove_suffix(1);
  if (HexPrefix(text)) return ReadDigits(text.substr(2), 16);
  if (text.empty()) return std::nullopt;
  const std::string_view body = text.substr(0, text.size() - 1);
  switch (Upper(text.back())) {
    case 'H':
      return ReadDigits(body, 16);
    case 'O':
      return ReadDigits(body, 8);
    case 'B':
      if (const std::optional<uint32_t> binary = ReadDigits(body, 2)) return binary;
      break;
    default:
      break;
  }
  // The leading 0 is itself an octal digit.
  return ReadDigits(text, text.front() == '0' ? 8 : 10);
}

std::string FormatNumberField(NumberFieldKind kind, uint32_t value) {
  if (kind == NumberFieldKind::kHex16) return fmt::format("0x{:04X}", value & 0xFFFFu);
  return fmt::format("0x{:08X}", value);
}

NumberEntry EnterNumber(NumberFieldKind kind, std::string_view input, uint32_t previous) {
  std::optional<uint32_t> read = ReadNumberText(input);
  // A value wider than the field is refused, not cut.
  if (read && kind == NumberFieldKind::kHex16 && *read > 0xFFFFu) read.reset();
  NumberEntry entry;
  entry.accepted = read.has_value();
  entry.value = read ? *read : previous;
  if (kind == NumberFieldKind::kHex16) entry.value &= 0xFFFFu;
  entry.text = FormatNumberField(kind, entry.value);
  return entry;
}

}  // namespace nvkit::dialogs
