/*
 * Byte-level ASCII text helpers: blank trimming, case-blind equality, an atoi-like reader that
 * clamps instead of overflowing, and hexadecimal digit values.
 */
#include "platform/text_basics.h"

#include <algorithm>
#include <climits>

namespace nvkit::platform {

namespace {
char LowerAscii(char c) {
  // Only A to Z are folded, so bytes outside ASCII compare exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

int LeadingInteger(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  // A sign with no digits after it, as in "-x", reads as 0.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at INT_MAX + 1 keeps magnitude * 10 far from long long overflow and still lets a
    // negative number reach INT_MIN. For example, "-99999999999" caps at 2147483648 and negates to
    // INT_MIN, while the same digits without a sign clamp to INT_MAX.
    magnitude = std::min<long long>(magnitude * 10 + (c - '0'), 1LL + INT_MAX);
  }
  const long long value = negative ? -magnitude : magnitude;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace nvkit::platform
