/*
 * Builds the printed lines that carry a value, each ending in a newline.
 */
#include "rollgen/messages.h"

#include <fmt/format.h>

namespace nvkit::rollgen {

std::string ConverterVersionLine(std::string_view version) {
  return fmt::format("HexConvertVer = {}\n", version);
}

std::string RomSizeMissingLine(std::string_view chip) {
  return fmt::format("Hex File.ini no set {} RomSize\n", chip);
}

std::string UnknownModeLine(std::string_view mode) {
  return fmt::format("No {}, Please write 0\u3001F\u3001FRC\u30010RC\u3001FRW OR 0RW !!\n", mode);
}

// Zero-padded to four uppercase digits: a sum of 171 prints as 0x00AB.
std::string CheckSumLine(uint16_t sum) {
  return fmt::format("CheckSum = 0x{:04X}\n", sum);
}

}  // namespace nvkit::rollgen
