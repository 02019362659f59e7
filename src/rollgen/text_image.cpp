/*
 * Writes ROM words as fixed-length binary text records and reads such text back into a 16-bit sum.
 * Because every record has the same length, SumOfTextImage can check the layout by length alone
 * and slice records at fixed offsets. The run writes the records, reads the .RED file back, then
 * appends SumLine.
 */
#include "rollgen/text_image.h"

#include <fmt/format.h>

namespace nvkit::rollgen {

namespace {

constexpr std::string_view kRecordEnd = "\r\n";

std::size_t ValueDigits(WordSize wordSize) {
  return 8 * BytesPerWord(wordSize);
}
// 16 index digits, 8 or 32 value digits and CR LF: 26 or 50 characters.
std::size_t RecordLength(WordSize wordSize) {
  return kIndexDigits + ValueDigits(wordSize) + kRecordEnd.size();
}

void AppendBits(std::string& text, uint32_t value, std::size_t digits) {
  for (std::size_t bit = digits; bit-- > 0;) text += ((value >> bit) & 1U) != 0 ? '1' : '0';
}

// The first byte is the lowest: bytes 01 02 03 04 give 0x04030201.
uint32_t LittleEndianWord(std::span<const uint8_t> bytes) {
  uint32_t word = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) word = (word << 8) | bytes[i];
  return word;
}

std::optional<uint32_t> ParseBits(std::string_view digits) {
  uint32_t value = 0;
  for (char digit : digits) {
    if (digit != '0' && digit != '1') return std::nullopt;
    value = (value << 1) | static_cast<uint32_t>(digit - '0');
  }
  return value;
}

}  // namespace

std::string FormatTextImage(std::span<const uint8_t> bin, WordSize wordSize) {
  const std::size_t wordBytes = BytesPerWord(wordSize);
  const std::size_t records = bin.size() / wordBytes;
  std::string text;
  text.reserve(records * RecordLength(wordSize));
  uint16_t index = 0;
  for (std::size_t record = 0; record < records; ++record, ++index) {
    AppendBits(text, index, kIndexDigits);
    AppendBits(text, LittleEndianWord(bin.subspan(record * wordBytes, wordBytes)),
               ValueDigits(wordSize));
    text += kRecordEnd;
  }
  return text;
}

std::optional<uint16_t> SumOfTextImage(std::string_view text, WordSize wordSize) {
  const std::size_t length = RecordLength(wordSize);
  // A text holding a SUM line or any partial record fails here, so the sum must be taken before
  // SumLine is appended.
  if (text.size() % length != 0) return std::nullopt;
  uint16_t sum = 0;
  for (std::size_t at = 0; at < text.size(); at += length) {
    const std::string_view record = text.substr(at, length);
    if (record.substr(length - kRecordEnd.size()) != kRecordEnd) return std::nullopt;
    if (!ParseBits(record.substr(0, kIndexDigits))) return std::nullopt;
    const std::optional<uint32_t> value =
        ParseBits(record.substr(kIndexDigits, ValueDigits(wordSize)));
    if (!value) return std::nullopt;
    // A value of 0x12345678 adds 0x5678 and 0x1234; in 8-bit mode the high half is zero. The sum
    // wraps at 16 bits.
    sum = static_cast<uint16_t>(sum + (*value & 0xFFFFU) + (*value >> 16));
  }
  return sum;
}

std::string SumLine(uint16_t sum) {
  return fmt::format("SUM={:X}\r\n", sum);
}

}  // namespace nvkit::rollgen
