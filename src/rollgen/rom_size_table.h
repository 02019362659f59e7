// Hex_RomSize.ini beside the program: the converter version and each chip's ROM size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nvkit::rollgen {

inline constexpr std::string_view kRomSizeIniName = "Hex_RomSize.ini";
// The ROM image covers the 16-bit address space of a hex data record.
inline constexpr std::size_t kImageSize = 0x10000;

struct RomSize {
  std::string text;    // the value as read; handed on to the rolling-code generator
  uint64_t bytes = 0;  // 0 when missing or not a hex number
};

// [VERSION] Ver, "" when absent.
std::string ConverterVersion(const std::string& iniPath);
// [chip] RomSize.
RomSize ReadRomSize(const std::string& iniPath, std::string_view chip);
// Leading hex digits (an optional 0x prefix allowed); 0 without digits; saturates instead of
// wrapping so an absurd value stays absurd.
uint64_t ParseHexSize(std::string_view text);

}  // namespace nvkit::rollgen
