// Intel HEX and plain binary images of the 32-bit chip types, laid into a 64-kilobyte buffer
// that starts erased (0xFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "usbwriter/image/loaded_image.h"

namespace nvkit::usbwriter::image {

inline constexpr std::size_t kWideImageBytes = 0x10000;
inline constexpr std::size_t kHexLineLimit = 259;

// By the file name's extension (case as written): ".hex" hex, ".bin" bin, kNone otherwise; a
// folder named like a file or a second dot earlier in the name does not count.
ImageFormat FormatOfPath(std::string_view path);

struct HexRecord {
  uint8_t type = 0;
  uint16_t address = 0;
  std::string data;  // the data bytes
};

// One record line ("`:` count address type data checksum"); nothing, with the offending field
// in `error`, when a digit, the length or the checksum is wrong.
std::optional<HexRecord> DecodeHexRecord(std::string_view line, std::string& error);
// The data bytes of a data record copied to `output` (which must hold them); their count, 0 for
// any other record or a line that is not a record.
int ParseHexLine(std::string_view line, std::span<uint8_t> output);

// Reads a hex or bin file for a chip of `chipType` (9-11). Every data byte must lie within the
// chip's image size; a hex file needs at least one data record.
LoadedImage LoadHexOrBin(const std::string& path, int chipType);

}  // namespace nvkit::usbwriter::image
