/*
 * Checks rolling-code settings before any value is handed out, and turns values into Count text.
 * Word_Length is read as a whole number, and Count and Step as strict hexadecimal. The chip type
 * and word count then fix the bit width, against which a Step of 0 is refused, as is a Count whose
 * next value would overflow.
 */
#include "usbwriter/rolling/settings_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::rolling {

namespace {

constexpr int kMaxNarrowWords = 4;
constexpr std::size_t kMaxDigits = 16;

// Word_Length as written: a whole decimal number (or 0x...), nothing for anything else.
std::optional<long long> WholeInteger(const std::string& text) {
  // Needed because strtoll on an empty text stops at the terminator, which would read it as 0.
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  // Base 0 also takes octal, so "010" reads as 8; out-of-range text sets errno and gives nothing.
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

// The digits after leading zeros: more than 16 of them cannot be one 64-bit value.
std::string_view Significant(std::string_view text) {
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

int MaxWordLength(int /*chipType*/) { return kMaxNarrowWords; }

int ValueBits(int chipType, int wordLength) {
  // Example: an 8-bit type with Word_Length 3 holds 48 bits; a length of 0 or 9 is clamped to 1 or
  // 4.
  return chips::Is32BitType(chipType) ? 64 : 16 * std::clamp(wordLength, 1, kMaxNarrowWords);
}

uint64_t MaxValue(int chipType, int wordLength) {
  const int bits = ValueBits(chipType, wordLength);
  // Shifting a 64-bit one by 64 is undefined, so the full width takes all ones directly; 48 bits
  // gives 0xFFFFFFFFFFFF.
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

std::string CountText(uint64_t value, int chipType, int wordLength) {
  if (chips::Is32BitType(chipType)) return fmt::format("{:016x}", value);
  // Eight digits as the tool always wrote them; more when the words hold more.
  const int digits = std::max(8, 4 * std::clamp(wordLength, 1, kMaxNarrowWords));
  // Example: Word_Length 1 or 2 gives 8 digits, 3 gives 12 and 4 gives 16.
  return fmt::format("{:0{}x}", value, digits);
}

std::optional<uint64_t> StrictHexValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::find_if_not(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      }) != text.end())
    return std::nullopt;
  // Leading zeros do not count, so seventeen characters of which sixteen are zeros still pass.
  if (Significant(text).size() > kMaxDigits) return std::nullopt;
  return ParseHexValue(Significant(text));
}

std::optional<std::string> SettingsProblem(const std::string& path,
                                           const RollingCodeSettings& settings, int chipType) {
  const int maxWords = MaxWordLength(chipType);
  const auto words = WholeInteger(settings.wordLengthText);
  if (!words || *words < 1 || *words > maxWords)
    return fmt::format("{}: Word_Length: \"{}\" is not a number of words from 1 to {} for this chip "
                       "type",
                       path, settings.wordLengthText, maxWords);
  // An empty Count reads as 0, as the tool always read it.
  const auto count = settings.count.empty() ? std::optional<uint64_t>{0}
                                            : StrictHexValue(settings.count);
  if (!count)
    return fmt::format("{}: Count: \"{}\" is not a hexadecimal number of up to 16 digits", path,
                       settings.count);
  const auto step = StrictHexValue(settings.step);
  if (!step)
    return fmt::format("{}: Step: \"{}\" is not a hexadecimal number of up to 16 digits", path,
                       settings.step);
  if (*step == 0)
    return fmt::format("{}: Step: 0 would give every chip the same value", path);
  const int bits = ValueBits(chipType, static_cast<int>(*words));
  const uint64_t max = MaxValue(chipType, static_cast<int>(*words));
  // Written as a subtraction so the test cannot overflow: with one word, max is 0xFFFF, and Count
  // FFF0 with Step 10 fails because 0x10 exceeds 0xF.
  if (*count > max || *step > max - *count)
    return fmt::format("{}: Count: {} with Step {} wraps past the {} bits the chip holds, so "
                       "values would be given twice",
                       path, settings.count, settings.step, bits);
  return std::nullopt;
}

}  // namespace nvkit::usbwriter::rolling
