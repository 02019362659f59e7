// Intel HEX: data records (00) placed by the extended segment (02) and extended linear (04)
// address records; start address records (03, 05) carry nothing to load. An end-of-file
// record (01) without data is required, so a truncated file is refused rather than loaded in
// part. Under a segment base a record's offset wraps within its 64 KiB segment, as the format
// defines; under a linear base it does not.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "image/image.h"
#include "image/segment_builder.h"
#include "platform/text_basics.h"

namespace nvkit::image {

namespace {

enum RecordType : uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegmentAddress = 0x02,
  kStartSegmentAddress = 0x03,
  kExtendedLinearAddress = 0x04,
  kStartLinearAddress = 0x05,
};

struct Record {
  uint8_t type = 0;
  uint16_t offset = 0;
  std::vector<uint8_t> data;
};

std::optional<uint8_t> HexNibble(char c) {
  const int value = platform::HexDigitValue(c);
  if (value < 0) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// Parses ":LLAAAATT<data>CC"; nothing with `error` set when malformed.
std::optional<Record> ParseRecord(std::string_view line, std::string& error) {
  if (line.empty() || line.front() != ':') {
    error = "line does not start with ':'";
    return std::nullopt;
  }
  line.remove_prefix(1);
  if (line.size() % 2 != 0 || line.size() < 10) {
    error = "record has an odd or too small number of hex digits";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < line.size(); i += 2) {
    auto high = HexNibble(line[i]);
    auto low = HexNibble(line[i + 1]);
    if (!high || !low) {
      error = fmt::format("'{}' is not a hex digit", line.substr(high ? i + 1 : i, 1));
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
  }
  if (bytes.size() != size_t{bytes[0]} + 5) {
    error = fmt::format("record length byte says {} data bytes, the line holds {}", bytes[0],
                        bytes.size() - 5);
    return std::nullopt;
  }
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) {
    error = fmt::format("checksum mismatch (record sums to 0x{:02X})", sum);
    return std::nullopt;
  }
  Record record;
  record.offset = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
  record.type = bytes[3];
  record.data.assign(bytes.begin() + 4, bytes.end() - 1);
  return record;
}

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

constexpr uint32_t kSegmentSize = 0x10000;

// Where data records go: the base of the last address record and whether it names a segment.
struct RecordBase {
  uint32_t address = 0;
  bool segment = false;
};

// A record that runs past the end of its 64 KiB segment continues at the segment's start.
bool AddData(SegmentBuilder& builder, const RecordBase& base, const Record& record,
             std::string& error) {
  const std::span<const uint8_t> data(record.data);
  const size_t inSegment = std::min<size_t>(data.size(), kSegmentSize - record.offset);
  if (!base.segment || inSegment == data.size())
    return builder.Add(base.address + record.offset, data, error);
  return builder.Add(base.address + record.offset, data.first(inSegment), error) &&
         builder.Add(base.address, data.subspan(inSegment), error);
}

bool ExpectDataSize(const Record& record, size_t size, std::string& error) {
  if (record.data.size() == size) return true;
  error = fmt::format("record type {:02X} needs {} data bytes, has {}", record.type, size,
                      record.data.size());
  return false;
}

}  // namespace

ReadResult ReadIntelHex(std::string_view text) {
  SegmentBuilder builder;
  RecordBase base;
  size_t lineNumber = 0;
  bool ended = false;
  while (!text.empty() && !ended) {
    size_t newline = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++lineNumber;
    if (line.empty()) continue;

    std::string error;
    auto fail = [&] { return ReadResult::Fail(fmt::format("line {}: {}", lineNumber, error)); };
    auto record = ParseRecord(line, error);
    if (!record) return fail();
    switch (record->type) {
      case kData:
        if (!AddData(builder, base, *record, error)) return fail();
        break;
      case kEndOfFile:
        if (!ExpectDataSize(*record, 0, error)) return fail();
        ended = true;
        break;
      case kExtendedSegmentAddress:
        if (!ExpectDataSize(*record, 2, error)) return fail();
        base = {static_cast<uint32_t>(record->data[0] << 8 | record->data[1]) << 4, true};
        break;
      case kExtendedLinearAddress:
        if (!ExpectDataSize(*record, 2, error)) return fail();
        base = {static_cast<uint32_t>(record->data[0] << 8 | record->data[1]) << 16, false};
        break;
      case kStartSegmentAddress:
      case kStartLinearAddress:
        if (!ExpectDataSize(*record, 4, error)) return fail();
        break;
      default:
        error = fmt::format("unknown record type {:02X}", record->type);
        return fail();
    }
  }
  if (!ended) return ReadResult::Fail("no end-of-file record (file truncated?)");
  std::string error;
  auto image = builder.Build(error);
  if (!image) return ReadResult::Fail(error);
  return {std::move(image), {}};
}

}  // namespace nvkit::image
