// The rolling code: a value written at a fixed place of every image before it is programmed,
// kept with its increment in a settings file beside the image ("Rolling Code" section).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nvkit::usbwriter::rolling {

inline constexpr std::string_view kSection = "Rolling Code";
// The settings key naming the ledger: sqlite:PATH (relative to the settings file's folder) or
// postgresql://...
inline constexpr std::string_view kLedgerKey = "Ledger";

struct RollingCodeSettings {
  uint32_t address = 0;  // 8-bit types: word address; 32-bit types: byte offset
  int wordLength = 0;    // 16-bit words (8-bit types)
  std::string wordLengthText;  // as the file holds it, for naming a value that is refused
  std::string count;     // hexadecimal digits: the value for the next chip
  std::string step;      // hexadecimal digits: the increment
  std::string ledger;    // where the values handed out are kept (Ledger=); empty: beside the file
};

// The image's folder, its name without extension, then ".INI".
std::string SettingsPathFor(std::string_view imagePath);
// The settings, or nothing when the file does not exist (the tool never creates it).
std::optional<RollingCodeSettings> ReadSettings(const std::string& path);
// An integer as the settings file holds it: decimal, or hexadecimal after "0x"; 0 otherwise.
uint32_t ParseSettingsInteger(std::string_view text);
// A hexadecimal text as a 64-bit value (empty: 0; digits past the first non-digit ignored).
uint64_t ParseHexValue(std::string_view text);

// Writes the value `count` into `image` for a chip of `chipType`. 8-bit types: the value as
// word-length 16-bit words, its most significant word at the highest address, each little-endian;
// 32-bit types: 8 bytes little-endian at the byte offset. False when the place lies outside the
// image (nothing is written then).
bool ApplyRollingCode(std::span<uint8_t> image, int chipType, const RollingCodeSettings& settings,
                      std::string_view count);
// The Count text after one step, as the settings file keeps it for `chipType`.
std::string AdvancedCount(std::string_view count, std::string_view step, int chipType,
                          int wordLength);
// Blanks inserted at positions 4, 9 and 14 (at the end when shorter): "Rolling Value : " text.
std::string GroupedText(std::string_view digits);

// The Rolling Code dialog's forms: the shown text (16 digits in four groups) and the stored
// text (groups joined, cut to the digits of `wordLength` words; `wideWords` for 32-bit types).
std::string DialogText(std::string_view stored);
std::string StoredText(std::string_view shown, int wordLength, bool wideWords);

}  // namespace nvkit::usbwriter::rolling
