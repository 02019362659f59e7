/*
 * Builds the 8051 driver's options text for one flash run: it rejects the choices that driver
 * lacks, reads the options word the base text already sets (or the default), applies the erase and
 * verify choices to it, and appends it as a final -O so it replaces any earlier one.
 */
#include "commands/flash_options_text51.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

namespace nvkit::host {
namespace {

// Options word bits of the 8051 driver and its default (erase chip, program, verify).
constexpr unsigned kEraseFullChip = 0x100;
constexpr unsigned kVerify = 0x400;
constexpr unsigned kEraseCalibrated = 0x800;
constexpr unsigned kEraseBits = kEraseFullChip | kEraseCalibrated;
constexpr unsigned kDefaultWord = 0x700;

// The value the driver would take from the last "-O" followed by a decimal number.
unsigned OptionsWord(const std::string& text) {
  unsigned word = kDefaultWord;
  // Visits every "-O", skips blanks after it and keeps the last one followed by a decimal number;
  // an "-O" without digits leaves the word as it was.
  for (std::size_t at = text.find("-O"); at != std::string::npos; at = text.find("-O", at + 1)) {
    std::size_t digits = at + 2;
    while (digits < text.size() && std::isspace(static_cast<unsigned char>(text[digits]))) {
      ++digits;
    }
    int value = 0;
    const char* begin = text.data() + digits;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error == std::errc() && end != begin) word = static_cast<unsigned>(value);
  }
  return word;
}

}  // namespace

std::optional<std::string> FlashRunOptions51(const std::string& base, const FlashChoices& choices,
                                             std::string& error) {
  if (choices.erase == "sectors" || choices.run || choices.skipUnchanged || choices.blankCheck) {
    error =
        "the 8051 driver erases the whole chip or nothing and cannot reset-and-run, skip "
        "unchanged sectors or blank-check sectors";
    return std::nullopt;
  }
  unsigned word = OptionsWord(base);
  // Clears both erase bits before setting one: the default 0x700 with "calibration" gives (0x700 &
  // ~0x900) | 0x800 = 0xE00.
  if (choices.erase == "chip") word = (word & ~kEraseBits) | kEraseFullChip;
  if (choices.erase == "calibration") word = (word & ~kEraseBits) | kEraseCalibrated;
  if (choices.erase == "none") word &= ~kEraseBits;
  if (choices.noVerify) word &= ~kVerify;
  // The blank comes only after a non-empty base, and the word is written in decimal, as
  // OptionsWord reads it: 0xE00 becomes "-O3584".
  return fmt::format("{}{}-O{}", base, base.empty() ? "" : " ", static_cast<int>(word));
}

}  // namespace nvkit::host
