/*
 * Turns an Intel HEX or raw binary file into a 64 KiB image for the 32-bit chip types, filled with
 * 0xFF wherever the file gives no byte. LoadHexOrBin picks the format from the file name's
 * extension and reads the file. It takes the image size from the fileSize of the chip type's first
 * variant, then hands off to LoadHex or LoadBin. LoadHex decodes each line with DecodeHexRecord
 * and copies the data records into the buffer, while LoadBin copies the file from offset 0. Each
 * problem returns a LoadFailure naming the line or field, which carries no bytes. ParseHexLine
 * uses the same decoder for one line.
 */
#include "usbwriter/image/hex_bin_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "platform/file_text.h"
#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::image {

namespace {

// Record type codes of the Intel HEX format; records of any other type pass through LoadHex
// without effect.
constexpr uint8_t kDataRecord = 0x00;
constexpr uint8_t kEndOfFileRecord = 0x01;
constexpr uint8_t kExtendedSegmentRecord = 0x02;
constexpr uint8_t kExtendedLinearRecord = 0x04;
// Example: a record with 16 data bytes decodes to 21 bytes, that is 42 hex digits after the ':'.
constexpr std::size_t kRecordOverhead = 5;  // count, address (2), type, checksum

// Folds the digits into one value, upper or lower case alike; called with two digits, so "3F"
// gives 0x3F. Any other character gives nothing.
std::optional<uint8_t> HexByte(std::string_view digits) {
  uint8_t value = 0;
  for (const char c : digits) {
    int nibble = 0;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      nibble = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = static_cast<uint8_t>(value << 4 | nibble);
  }
  return value;
}

// Every data byte of a hex file and the whole of a bin file must fit within this size, which is
// the first variant's fileSize.
std::size_t ImageSizeOf(int chipType) {
  const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(chipType);
  return chips::VariantRecordOf(record.firstVariant).fileSize;
}

// Strips any run of trailing CR and LF, so Windows line ends and a missing final newline read
// alike.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// An extended address record moves the data after it above the 64 KiB the image holds unless
// its upper address is 0; the reason when it does.
std::optional<std::string> ExtendedAddressProblem(const HexRecord& record) {
  if (record.type != kExtendedSegmentRecord && record.type != kExtendedLinearRecord) return {};
  if (record.data.size() != 2) return "extended address record: not 2 data bytes";
  const auto upper = static_cast<uint16_t>(static_cast<uint8_t>(record.data[0]) << 8 |
                                           static_cast<uint8_t>(record.data[1]));
  // An upper address of 0 keeps the data in the first 64 KiB, so a linear or segment record with
  // data 00 00 is accepted and has no effect.
  if (upper == 0) return {};
  return fmt::format(
      "extended address 0x{:04X}: data above 0xFFFF cannot be placed in the chip's image", upper);
}

LoadedImage LoadHex(const std::string& path, const std::string& text, std::size_t imageSize) {
  LoadedImage loaded;
  loaded.format = ImageFormat::kHex;
  // The buffer is the full 64 KiB even when the chip's image is smaller; bytes no record names
  // stay 0xFF.
  loaded.bytes.assign(kWideImageBytes, 0xFF);
  std::istringstream in(text);
  std::string line;
  int records = 0;
  // Stays 0 until an end-of-file record is seen, then holds its line number, so a later record can
  // be refused with a reference to it.
  int endOfFileLine = 0;
  // Lines count from 1 and blank lines count too; after the loop this is one past the last line,
  // which the missing-end error reports.
  int number = 1;
  for (; std::getline(in, line); ++number) {
    const std::string_view content = WithoutLineEnd(line);
    // Blank lines, and lines holding only CR or LF, are skipped, even after the end-of-file
    // record.
    if (content.empty()) continue;
    const std::string where = fmt::format("line {}", number);
    if (endOfFileLine != 0)
      return LoadFailure(
          path, where,
          fmt::format("record after the end-of-file record of line {}", endOfFileLine));
    if (content.size() > kHexLineLimit)
      return LoadFailure(path, where, fmt::format("longer than {} characters", kHexLineLimit));
    std::string error;
    const auto record = DecodeHexRecord(content, error);
    if (!record) return LoadFailure(path, where, error);
    // Checked before the type dispatch, so a nonzero upper address fails instead of being skipped
    // like other non-data records.
    if (const auto problem = ExtendedAddressProblem(*record))
      return LoadFailure(path, where, *problem);
    if (record->type == kEndOfFileRecord) endOfFileLine = number;
    if (record->type != kDataRecord) continue;
    // Example: with an image size of 0x8000, 16 bytes at 0x7FF8 end at 0x8008 and are refused,
    // while 8 bytes there end exactly at 0x8000 and are accepted.
    if (record->address + record->data.size() > imageSize)
      return LoadFailure(path, where + ": address",
                         fmt::format("data at 0x{:04X}+{} lies past the image size 0x{:X}",
                                     record->address, record->data.size(), imageSize));
    // Overlapping records are not refused; a later one overwrites an earlier one.
    std::copy(record->data.begin(), record->data.end(), loaded.bytes.begin() + record->address);
    ++records;
  }
  if (endOfFileLine == 0)
    return LoadFailure(path, fmt::format("line {}", number),
                       "the file ends without an end-of-file record (:00000001FF); it may be cut "
                       "short");
  // Only data records count, so a file of just an end-of-file record fails here.
  if (records == 0) return LoadFailure(path, "records", "the file has no data record");
  return loaded;
}

LoadedImage LoadBin(const std::string& path, const std::string& bytes, std::size_t imageSize) {
  // A file shorter than the image is accepted; the rest of the buffer stays 0xFF.
  if (bytes.empty()) return LoadFailure(path, "file", "the file is empty");
  if (bytes.size() > imageSize)
    return LoadFailure(
        path, "file",
        fmt::format("{} bytes, more than the chip's image size of {}", bytes.size(), imageSize));
  LoadedImage loaded;
  loaded.format = ImageFormat::kBin;
  loaded.bytes.assign(kWideImageBytes, 0xFF);
  std::copy(bytes.begin(), bytes.end(), loaded.bytes.begin());
  return loaded;
}

}  // namespace

// Examples: "dir.hex/fw" gives kNone because only the last component counts, ".hex" gives kNone
// because a leading dot is not an extension, and "fw.HEX" gives kNone because the comparison keeps
// case.
ImageFormat FormatOfPath(std::string_view path) {
  const std::size_t nameAt = path.find_last_of("/\\");
  const std::string_view name = nameAt == std::string_view::npos ? path : path.substr(nameAt + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return ImageFormat::kNone;
  const std::string_view extension = name.substr(dot);
  if (extension == ".hex") return ImageFormat::kHex;
  if (extension == ".bin") return ImageFormat::kBin;
  return ImageFormat::kNone;
}

std::optional<HexRecord> DecodeHexRecord(std::string_view line, std::string& error) {
  if (line.empty() || line.front() != ':') {
    error = "record mark: the line does not start with ':'";
    return std::nullopt;
  }
  const std::string_view digits = line.substr(1);
  // At least 10 digits are needed for the count, two address bytes, the type and the checksum; an
  // odd count of digits is refused before pairing.
  if (digits.size() % 2 != 0 || digits.size() < 2 * kRecordOverhead) {
    error = "length: not a whole number of bytes or too short for a record";
    return std::nullopt;
  }
  std::string bytes;
  for (std::size_t at = 0; at < digits.size(); at += 2) {
    const auto byte = HexByte(digits.substr(at, 2));
    if (!byte) {
      error =
          fmt::format("column {}: \"{}\" is not a hexadecimal byte", at + 2, digits.substr(at, 2));
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  const auto count = static_cast<uint8_t>(bytes[0]);
  // Example: a count of 0x10 needs exactly 21 decoded bytes; any more or fewer is a length error.
  if (bytes.size() != count + kRecordOverhead) {
    error = fmt::format("byte count: {} data bytes announced, {} present", count,
                        bytes.size() - kRecordOverhead);
    return std::nullopt;
  }
  uint8_t sum = 0;
  // The checksum byte is chosen so that all the bytes, itself included, sum to 0 modulo 256.
  for (const char byte : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(byte));
  if (sum != 0) {
    error = fmt::format("checksum: 0x{:02X} does not complete the record",
                        static_cast<uint8_t>(bytes.back()));
    return std::nullopt;
  }
  HexRecord record;
  // The address is big-endian: bytes 12 34 give 0x1234.
  record.address =
      static_cast<uint16_t>(static_cast<uint8_t>(bytes[1]) << 8 | static_cast<uint8_t>(bytes[2]));
  record.type = static_cast<uint8_t>(bytes[3]);
  record.data = bytes.substr(4, count);
  return record;
}

int ParseHexLine(std::string_view line, std::span<uint8_t> output) {
  std::string error;
  const auto record = DecodeHexRecord(WithoutLineEnd(line), error);
  // A decode error, a record that is not data, or data too large for output all give 0, and the
  // error text is dropped. A data record with no bytes also gives 0.
  if (!record || record->type != kDataRecord || record->data.size() > output.size()) return 0;
  std::copy(record->data.begin(), record->data.end(), output.begin());
  return static_cast<int>(record->data.size());
}

LoadedImage LoadHexOrBin(const std::string& path, int chipType) {
  const ImageFormat format = FormatOfPath(path);
  // The last argument is the message the tool shows for this failure.
  if (format == ImageFormat::kNone)
    return LoadFailure(path, "name", "neither .hex nor .bin", "Error File Format!!");
  const platform::FileRead file = platform::ReadFileLimited(path);
  if (!file) return LoadFailure(path, "file", file.error);
  const std::size_t imageSize = ImageSizeOf(chipType);
  return format == ImageFormat::kHex ? LoadHex(path, file.bytes, imageSize)
                                     : LoadBin(path, file.bytes, imageSize);
}

}  // namespace nvkit::usbwriter::image
