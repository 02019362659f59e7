/*
 * Reads the rolling-code settings file and moves the Count value between its forms: the hex text
 * in the file, the bytes in an image, the value after one step and the grouped text of the dialog.
 * 8-bit types keep the value as 16-bit words at a word address, and 32-bit types keep it as eight
 * bytes at a byte offset. For this reason ApplyRollingCode and AdvancedCount branch on
 * Is32BitType. Hex parsing stops at the first non-digit instead of failing.
 */
#include "usbwriter/rolling/rolling_code.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "platform/paths.h"
#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::rolling {

namespace {

constexpr std::size_t kDialogDigits = 16;
constexpr std::array<std::size_t, 3> kGroupBlanks = {4, 9, 14};
constexpr std::size_t kDigitsPerWord = 4;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits of the value the 8-bit types store: word-length words, right-aligned so that a Count
// written with more digits than the words hold keeps its low digits.
std::string WordDigits(std::string_view count, int wordLength) {
  // Example: wordLength 2 wants 8 digits. Count "123456789A" keeps "3456789A", and Count "ABC"
  // becomes "00000ABC". Only the leading run of hex digits counts.
  const std::size_t wanted = kDigitsPerWord * static_cast<std::size_t>(wordLength);
  const std::string_view given = count.substr(
      0, static_cast<std::size_t>(std::find_if_not(count.begin(), count.end(), IsHexDigit) -
                                  count.begin()));
  if (given.size() >= wanted) return std::string(given.substr(given.size() - wanted));
  return std::string(wanted - given.size(), '0') + std::string(given);
}

}  // namespace

std::string SettingsPathFor(std::string_view imagePath) {
  std::string name = platform::FileName(imagePath);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return platform::JoinPath(platform::ParentPath(imagePath), name + ".INI");
}

uint32_t ParseSettingsInteger(std::string_view text) {
  const std::string copy(text);
  // Base 0 lets strtoul choose the base from the text's prefix. Text with no digits gives 0.
  return static_cast<uint32_t>(std::strtoul(copy.c_str(), nullptr, 0));
}

uint64_t ParseHexValue(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (!IsHexDigit(c)) break;
    // (c | 0x20) lowers an upper-case letter, so both cases map to 10-15. After 16 digits the
    // earliest digits shift out, which leaves the low 64 bits.
    const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value << 4 | static_cast<uint64_t>(nibble);
  }
  return value;
}

std::optional<RollingCodeSettings> ReadSettings(const std::string& path) {
  // Only the file's existence is checked here. Each key is then read from the path by
  // IniReadString.
  if (!platform::ReadWholeFile(path)) return std::nullopt;
  RollingCodeSettings settings;
  settings.address = ParseSettingsInteger(platform::IniReadString(path, kSection, "Address", ""));
  settings.wordLengthText = platform::IniReadString(path, kSection, "Word_Length", "");
  settings.wordLength = static_cast<int>(ParseSettingsInteger(settings.wordLengthText));
  settings.count = platform::IniReadString(path, kSection, "Count", "", 260);
  settings.step = platform::IniReadString(path, kSection, "Step", "", 260);
  settings.ledger = platform::IniReadString(path, kSection, kLedgerKey, "", 1024);
  return settings;
}

bool ApplyRollingCode(std::span<uint8_t> image, int chipType, const RollingCodeSettings& settings,
                      std::string_view count) {
  if (chips::Is32BitType(chipType)) {
    const uint64_t value = ParseHexValue(count);
    // The check is done in 64 bits so that a large address cannot wrap. Example: a 0x100-byte
    // image allows byte offsets up to 0xF8.
    if (uint64_t{settings.address} + 8 > image.size()) return false;
    for (std::size_t i = 0; i < 8; ++i)
      image[settings.address + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
  }
  const auto words = static_cast<std::size_t>(std::max(settings.wordLength, 0));
  // A word address counts 2 bytes: address 0x10 with 2 words needs an image of at least 0x28
  // bytes. A negative word length writes nothing.
  if (2 * (uint64_t{settings.address} + words) > image.size()) return false;
  const std::string digits = WordDigits(count, settings.wordLength);
  for (std::size_t n = 0; n < words; ++n) {
    // Word n takes digits 4n to 4n+3 from the left, so the most significant digits go to the
    // highest word. Example: digits "12345678" at address 0x10 put 0x1234 at bytes 0x22-0x23 and
    // 0x5678 at bytes 0x20-0x21, each with its low byte first.
    const auto word = static_cast<uint16_t>(ParseHexValue(digits.substr(kDigitsPerWord * n, 4)));
    const std::size_t at = 2 * (settings.address + (words - 1 - n));
    image[at] = static_cast<uint8_t>(word);
    image[at + 1] = static_cast<uint8_t>(word >> 8);
  }
  return true;
}

std::string AdvancedCount(std::string_view count, std::string_view step, int chipType,
                          int wordLength) {
  // The sum wraps modulo 2^64.
  const uint64_t next = ParseHexValue(count) + ParseHexValue(step);
  if (chips::Is32BitType(chipType)) return fmt::format("{:016x}", next);
  // Eight digits of the low 32 bits; more when the words hold more, so none of them is lost.
  const int digits = std::max(8, std::min(16, 4 * wordLength));
  // At 16 digits the mask is written as all ones, because a shift by 64 bits is undefined.
  const uint64_t mask = digits == 16 ? ~uint64_t{0} : (uint64_t{1} << (4 * digits)) - 1;
  return fmt::format("{:0{}x}", next & mask, digits);
}

std::string GroupedText(std::string_view digits) {
  // Blank k goes before digit kGroupBlanks[k] - k, or at the end when the text is shorter.
  std::string text;
  std::size_t blank = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Example: "0123456789ABCDEF" becomes "0123 4567 89AB CDEF", and "12" becomes "12" followed by
    // three blanks.
    if (blank < kGroupBlanks.size() && text.size() == kGroupBlanks[blank]) {
      text += ' ';
      ++blank;
    }
    text += digits[i];
  }
  for (; blank < kGroupBlanks.size(); ++blank) text += ' ';
  return text;
}

std::string DialogText(std::string_view stored) {
  // Shorter text is padded with leading zeros to 16 digits. Longer text is kept as it is.
  const std::size_t pad = stored.size() < kDialogDigits ? kDialogDigits - stored.size() : 0;
  return GroupedText(std::string(pad, '0') + std::string(stored));
}

std::string StoredText(std::string_view shown, int wordLength, bool wideWords) {
  std::string text(shown);
  // The highest position is removed first, so the lower positions still point at the same
  // characters. Any character at a listed position is removed, whether or not it is a blank.
  for (auto blank = kGroupBlanks.rbegin(); blank != kGroupBlanks.rend(); ++blank)
    if (*blank < text.size()) text.erase(*blank, 1);
  // Example: an 8-bit type with wordLength 2 keeps 8 digits and drops the 8 leading ones. A keep
  // of 16 or more drops nothing.
  const int keep = wordLength * (wideWords ? 8 : 4);
  const int drop = static_cast<int>(kDialogDigits) - keep;
  if (drop > 0) text.erase(0, std::min<std::size_t>(static_cast<std::size_t>(drop), text.size()));
  return text;
}

}  // namespace nvkit::usbwriter::rolling
