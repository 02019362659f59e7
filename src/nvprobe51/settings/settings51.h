// The settings block of the 8051 driver and its options text "-S%d -B%d -O%d", which the IDE
// keeps with the project.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/options_word51.h"

namespace nvkit::nvprobe51 {

inline constexpr std::size_t kProjectPathLimit = 263;

struct Settings51 {
  int serialPort = 1;                      // -S, carried through; no page edits it
  int baudRate = 115200;                   // -B, carried through; no page edits it
  uint32_t options = options51::kDefault;  // -O
  std::string projectPath;                 // from the IDE, at most kProjectPathLimit characters

  bool operator==(const Settings51&) const = default;
};

// The defaults, then each "-S", "-B" or "-O" with a decimal number right after it (blanks and a
// sign allowed, as scanf "%d" reads) in text order; a letter after '-' that names no field, a
// missing number and a number out of int range leave the field as it was. Reads only `optionsText`.
Settings51 ParseSettings(std::string_view optionsText);
// The same, with the project path cut to kProjectPathLimit characters.
Settings51 ParseSettings(std::string_view pathText, std::string_view optionsText);
std::string SettingsText(const Settings51& settings);

}  // namespace nvkit::nvprobe51
