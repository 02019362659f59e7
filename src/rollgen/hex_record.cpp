/*
 * Splits one HEX line into a record by reading hex byte pairs in order: the count, the address
 * high and low bytes, the type, and then the data bytes for data records only. Characters after
 * the counted data are never read.
 */
#include "rollgen/hex_record.h"

#include <fmt/format.h>

#include "platform/text_basics.h"

namespace nvkit::rollgen {

namespace {

// Reads the bytes of a record after its leading mark, in order.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view digits) : digits_(digits) {}
  // The high digit comes first ("A5" gives 0xA5). On a short or non-hex pair it returns nothing
  // and does not advance.
  std::optional<uint8_t> Next() {
    if (digits_.size() < 2) return std::nullopt;
    const int high = platform::HexDigitValue(digits_[0]);
    const int low = platform::HexDigitValue(digits_[1]);
    if (high < 0 || low < 0) return std::nullopt;
    digits_.remove_prefix(2);
    return static_cast<uint8_t>((high << 4) | low);
  }

 private:
  std::string_view digits_;
};

RecordParse Refused(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

RecordParse ParseHexRecord(std::string_view line) {
  if (line.empty()) return Refused("empty record");
  ByteCursor cursor(line.substr(1));
  const std::optional<uint8_t> count = cursor.Next();
  const std::optional<uint8_t> addressHigh = cursor.Next();
  const std::optional<uint8_t> addressLow = cursor.Next();
  const std::optional<uint8_t> type = cursor.Next();
  if (!count || !addressHigh || !addressLow || !type) {
    return Refused("not an Intel HEX record (count, address and type need 8 hex digits)");
  }
  HexRecord record;
  record.type = *type;
  record.address = static_cast<uint16_t>((*addressHigh << 8) | *addressLow);
  if (record.type != kDataRecordType) return {record, {}};
  // The counter is 8-bit like the count, so a count of 255 ends after 255 bytes without wrapping.
  // A count of 16 needs 32 hex digits after the type.
  for (uint8_t i = 0; i < *count; ++i) {
    const std::optional<uint8_t> byte = cursor.Next();
    if (!byte)
      return Refused(fmt::format("data record does not hold its {} bytes in hex digits", *count));
    record.data.push_back(*byte);
  }
  return {record, {}};
}

}  // namespace nvkit::rollgen
