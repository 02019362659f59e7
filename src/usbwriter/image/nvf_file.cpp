/*
 * Reads an NVF container for an 8-bit chip in three checks. The file must hold the 256-byte
 * header. The header text before its first zero byte must name the chip as a whole word. The bytes
 * after the header, cut at the file limit, must reach past the chip's code options. On success the
 * image is those bytes; each failure returns a LoadFailure with the message the tool shows.
 */
#include "usbwriter/image/nvf_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "platform/file_text.h"
#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::image {

namespace {

constexpr std::size_t kCodeOptionBytes = 8;

// The text ends at the first zero byte; without one, all 256 header bytes count.
std::string_view HeaderText(std::string_view header) {
  return header.substr(0, header.find('\0'));
}

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The chip name as a word of its own: "NVU101" is not found in "NVU101B" nor in "XNVU101".
bool NamesChip(std::string_view text, std::string_view chipName) {
  if (chipName.empty()) return false;
  // Every occurrence is tried, so a text holding "NVU101B" and later "NVU101" still matches at the
  // second one.
  for (std::size_t at = text.find(chipName); at != std::string_view::npos;
       at = text.find(chipName, at + 1)) {
    const std::size_t after = at + chipName.size();
    const bool startsWord = at == 0 || !IsNameCharacter(text[at - 1]);
    // Any neighbour that is not a letter or digit, such as a space, '-' or '_', bounds the word.
    const bool endsWord = after == text.size() || !IsNameCharacter(text[after]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

std::size_t NvfImageBytesNeeded(int chipType) {
  const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(chipType);
  const chips::VariantRecord& variant = chips::VariantRecordOf(record.firstVariant);
  // optionAddress is doubled into a byte offset, and eight option bytes follow it; example:
  // optionAddress 0x2000 needs 0x4008 bytes.
  return 2u * variant.optionAddress + kCodeOptionBytes;
}

LoadedImage LoadNvf(const std::string& path, std::string_view chipName) {
  const platform::FileRead file = platform::ReadFileLimited(path);
  if (!file) return LoadFailure(path, "file", file.error, "Load NVF File Failed!!");
  if (file.bytes.size() < kNvfHeaderBytes)
    return LoadFailure(path, "header",
                       fmt::format("the file has {} bytes, the header alone needs {}",
                                   file.bytes.size(), kNvfHeaderBytes),
                       "Not a valid NVF file!!");
  const std::string_view header = std::string_view(file.bytes).substr(0, kNvfHeaderBytes);
  if (!NamesChip(HeaderText(header), chipName))
    return LoadFailure(path, "header",
                       fmt::format("the chip name \"{}\" is not in the header text", chipName),
                       "Not a valid NVF file!!");
  // Bytes past the limit are dropped, so the image is at most 0x8400 - 256 = 0x8300 bytes.
  const std::size_t end = std::min(file.bytes.size(), kNvfFileLimit);
  // The needed size comes from the chip type found by the name, not from a type passed in.
  const std::size_t needed = NvfImageBytesNeeded(chips::ChipTypeOf(chipName));
  // end is never below the header size here, since shorter files were refused above, so the
  // subtraction cannot wrap.
  if (end - kNvfHeaderBytes < needed)
    return LoadFailure(path, "image",
                       fmt::format("0x{:X} bytes, a {} image needs 0x{:X} (program words and "
                                   "code options)",
                                   end - kNvfHeaderBytes, chipName, needed),
                       "Not a valid NVF file!!");
  LoadedImage loaded;
  loaded.format = ImageFormat::kNvf;
  loaded.bytes.assign(file.bytes.begin() + kNvfHeaderBytes, file.bytes.begin() + end);
  return loaded;
}

}  // namespace nvkit::usbwriter::image
