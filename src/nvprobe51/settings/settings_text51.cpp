/*
 * Reads and writes the options text "-S%d -B%d -O%d". Parsing starts from the defaults and tries
 * each '-' in turn, so a later repeat of a letter overrides an earlier one. Writing gives the
 * three fields in fixed order.
 */
#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "settings/settings51.h"

namespace nvkit::nvprobe51 {
namespace {

// A decimal number as scanf "%d" reads it right after the field letter, if there is one.
bool ReadDecimal(std::string_view text, std::size_t at, int& value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  // from_chars accepts '-' but not '+', so a leading plus is skipped here to read as scanf does.
  if (at < text.size() && text[at] == '+') ++at;
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  int parsed = 0;
  const auto [stop, error] = std::from_chars(begin, end, parsed);
  // An out-of-range number sets an error and no digits at all leaves stop at begin; either way
  // `value` is untouched.
  if (error != std::errc() || stop == begin) return false;
  value = parsed;
  return true;
}

}  // namespace

Settings51 ParseSettings(std::string_view optionsText) {
  Settings51 settings;
  for (std::size_t at = optionsText.find('-');
       at != std::string_view::npos && at + 1 < optionsText.size();
       at = optionsText.find('-', at + 1)) {
    int value = 0;
    // Every '-' is tried, even one that begins a negative number. The character after it is then a
    // digit, which matches no case.
    if (!ReadDecimal(optionsText, at + 2, value)) continue;
    switch (optionsText[at + 1]) {
      case 'S':
        settings.serialPort = value;
        break;
      case 'B':
        settings.baudRate = value;
        break;
      case 'O':
        // A negative number keeps its bits: -1 becomes 0xFFFFFFFF.
        settings.options = static_cast<uint32_t>(value);
        break;
      default:
        break;
    }
  }
  return settings;
}

Settings51 ParseSettings(std::string_view pathText, std::string_view optionsText) {
  Settings51 settings = ParseSettings(optionsText);
  settings.projectPath = std::string(pathText.substr(0, kProjectPathLimit));
  return settings;
}

std::string SettingsText(const Settings51& settings) {
  // Cast to int, so a word with its top bit set prints as the negative number it was parsed from.
  return fmt::format("-S{} -B{} -O{}", settings.serialPort, settings.baudRate,
                     static_cast<int>(settings.options));
}

}  // namespace nvkit::nvprobe51
