// The texts RollGen prints. The first group is the tool's established output, byte for byte;
// scripts and operators match on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nvkit::rollgen {

inline constexpr std::string_view kHexMissingText = "Hex file is not exist!!";
inline constexpr std::string_view kHexMissingCaption = "ERROR";
inline constexpr std::string_view kHexTooLargeLine = "Real Chip ROM Size is less than Hex File !\n";
inline constexpr std::string_view kBinFolderMissingLine = "BinFilePath is not exist!!\n";

std::string ConverterVersionLine(std::string_view version);
std::string RomSizeMissingLine(std::string_view chip);
// The mode list is separated by ideographic commas (U+3001), printed in UTF-8.
std::string UnknownModeLine(std::string_view mode);
std::string CheckSumLine(uint16_t sum);

}  // namespace nvkit::rollgen
