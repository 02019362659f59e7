// One Intel HEX record line: byte count, 16-bit address, type and data, two hex digits a byte
// after the leading mark. The record checksum is not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::rollgen {

inline constexpr uint8_t kDataRecordType = 0x00;

struct HexRecord {
  uint8_t type = 0;
  uint16_t address = 0;
  std::vector<uint8_t> data;  // filled for data records only
};

struct RecordParse {
  std::optional<HexRecord> record;
  std::string error;  // why the line is not a usable record, when `record` is empty
};

// Other record types are returned without their data, which nobody here uses.
RecordParse ParseHexRecord(std::string_view line);

}  // namespace nvkit::rollgen
