// The ROM image built from an Intel HEX file: 65,536 bytes of the fill byte with the data
// records copied in at their 16-bit addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::rollgen {

// A line and its line end take at most this many characters.
inline constexpr std::size_t kMaxLineWithEnd = 259;

struct HexImage {
  std::vector<uint8_t> bytes;               // kImageSize bytes
  std::optional<uint16_t> lastDataAddress;  // start address of the last data record read
  std::string error;                        // "line N: why", empty when the file loaded
};

// The lines of a file read as text: CR LF counts as one line end, Ctrl-Z ends the text.
std::vector<std::string_view> TextLines(std::string_view fileBytes);
// Blank lines are skipped and records other than data are ignored; data beyond the image is
// dropped. A line that is no record, too long, or a data record over 16 bytes stops the load.
HexImage LoadHexImage(std::string_view fileBytes, uint8_t fillByte);

}  // namespace nvkit::rollgen
