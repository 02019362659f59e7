/*
 * Turns the bytes of an Intel HEX file into a full ROM image. TextLines splits the text into
 * lines, ParseHexRecord reads each non-blank line, and data records are copied into an image
 * pre-filled with the mode's fill byte. The first bad line stops the load and leaves its 1-based
 * line number and reason in error.
 */
#include "rollgen/hex_image.h"

#include <fmt/format.h>

#include "platform/text_basics.h"
#include "rollgen/hex_record.h"
#include "rollgen/rom_size_table.h"

namespace nvkit::rollgen {

namespace {

constexpr char kEndOfText = '\x1A';

// Copies byte by byte and stops at the image end, so a record at 0xFFF8 with 16 bytes keeps its
// first 8 and drops the rest.
void CopyIntoImage(const HexRecord& record, std::vector<uint8_t>& image) {
  std::size_t at = record.address;
  for (uint8_t byte : record.data) {
    if (at >= image.size()) break;
    image[at++] = byte;
  }
}

}  // namespace

// The text is cut at the first Ctrl-Z before splitting. A trailing line end adds no empty last
// line, and a CR is stripped only before a LF: "A\r\nB\x1AC" gives "A" and "B".
std::vector<std::string_view> TextLines(std::string_view fileBytes) {
  fileBytes = fileBytes.substr(0, fileBytes.find(kEndOfText));
  std::vector<std::string_view> lines;
  while (!fileBytes.empty()) {
    const std::size_t end = fileBytes.find('\n');
    std::string_view line = fileBytes.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    fileBytes.remove_prefix(end + 1);
  }
  return lines;
}

HexImage LoadHexImage(std::string_view fileBytes, uint8_t fillByte) {
  HexImage image;
  image.bytes.assign(kImageSize, fillByte);
  const std::vector<std::string_view> lines = TextLines(fileBytes);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    if (platform::TrimBlanks(line).empty()) continue;
    // Measured on the untrimmed line: 258 characters pass and 259 stop the load.
    if (line.size() + 1 > kMaxLineWithEnd) {
      image.error =
          fmt::format("line {}: longer than {} characters", index + 1, kMaxLineWithEnd - 1);
      return image;
    }
    const RecordParse parsed = ParseHexRecord(line);
    if (!parsed.record) {
      image.error = fmt::format("line {}: {}", index + 1, parsed.error);
      return image;
    }
    if (parsed.record->type != kDataRecordType) continue;
    CopyIntoImage(*parsed.record, image.bytes);
    image.lastDataAddress = parsed.record->address;
  }
  return image;
}

}  // namespace nvkit::rollgen
