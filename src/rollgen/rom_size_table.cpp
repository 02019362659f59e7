/*
 * Reads the converter version and a chip's RomSize from the INI and parses the size as hex.
 */
#include "rollgen/rom_size_table.h"

#include <limits>

#include "platform/ini_profile.h"
#include "platform/text_basics.h"

namespace nvkit::rollgen {

std::string ConverterVersion(const std::string& iniPath) {
  return platform::IniReadString(iniPath, "VERSION", "Ver", "");
}

RomSize ReadRomSize(const std::string& iniPath, std::string_view chip) {
  RomSize size;
  size.text = platform::IniReadString(iniPath, chip, "RomSize", "");
  size.bytes = ParseHexSize(size.text);
  return size;
}

// The 0x prefix is stripped only when something follows it, and parsing stops at the first non-hex
// character: "0x8000" gives 32768, "1FFk" gives 511 and "0x" gives 0. Once the value would
// overflow, it stays at the maximum.
uint64_t ParseHexSize(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : text) {
    const int digit = platform::HexDigitValue(c);
    if (digit < 0) break;
    value = value > (kSaturated >> 4) ? kSaturated : (value << 4) | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace nvkit::rollgen
