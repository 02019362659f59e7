/*
 * Parses the argument text of the packets the server handles into address, length, data and
 * register fields. Text that is malformed, or names a range beyond the 32-bit address space, gives
 * nothing. Each parser cuts its text with SplitAt at fixed separators and converts the pieces with
 * the hex and unescaping helpers of the framing code. The M and X writes share WriteOf and differ
 * only in the decoder they pass. Register values travel as four bytes, least significant first,
 * which RegisterHex and ParseRegisterHex convert in both directions.
 */
#include "gdbserver/rsp_request.h"

#include "gdbserver/rsp_framing.h"

namespace nvkit::host::gdb {
namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

// Splits at the first `separator`; nothing when it is missing.
std::optional<std::pair<std::string_view, std::string_view>> SplitAt(std::string_view text,
                                                                     char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  // Only the first separator splits, so the right part may itself contain the separator; binary
  // data after ':' in X and vFlashWrite relies on this.
  return std::pair{text.substr(0, at), text.substr(at + 1)};
}

bool Fits(uint32_t address, uint64_t length) {
  // The sum is taken in 64 bits, so it cannot wrap. A range ending exactly at 0xFFFFFFFF, such as
  // address 0xFFFFFFFC with length 4, is accepted; length 5 is not.
  return address + length <= kAddressSpace;
}

std::optional<MemoryWrite> WriteOf(std::string_view text,
                                   std::optional<std::string> (*decode)(std::string_view)) {
  const auto parts = SplitAt(text, ':');
  if (!parts) return std::nullopt;
  const auto range = ParseAddressLength(parts->first);
  if (!range) return std::nullopt;
  std::optional<std::string> bytes = decode(parts->second);
  // The decoded size must equal the declared length, so "1000,2:abcd" passes for M and "1000,2:ab"
  // does not.
  if (!bytes || bytes->size() != range->length) return std::nullopt;
  return MemoryWrite{range->address, std::move(*bytes)};
}

}  // namespace

std::optional<AddressLength> ParseAddressLength(std::string_view text) {
  const auto parts = SplitAt(text, ',');
  if (!parts) return std::nullopt;
  const auto address = ParseHex32(parts->first);
  const auto length = ParseHex32(parts->second);
  if (!address || !length || !Fits(*address, *length)) return std::nullopt;
  return AddressLength{*address, *length};
}

std::optional<MemoryWrite> ParseHexWrite(std::string_view text) {
  return WriteOf(text, FromHex);
}

std::optional<MemoryWrite> ParseBinaryWrite(std::string_view text) {
  return WriteOf(text, UnescapeBinary);
}

std::optional<MemoryWrite> ParseFlashWrite(std::string_view text) {
  const auto parts = SplitAt(text, ':');
  if (!parts) return std::nullopt;
  const auto address = ParseHex32(parts->first);
  std::optional<std::string> bytes = UnescapeBinary(parts->second);
  // vFlashWrite carries no length field, so the range check uses the decoded size, and empty data
  // is refused.
  if (!address || !bytes || bytes->empty() || !Fits(*address, bytes->size())) return std::nullopt;
  return MemoryWrite{*address, std::move(*bytes)};
}

std::optional<PointRequest> ParsePointRequest(std::string_view text) {
  // Everything from the first ';' on is cut off before splitting, so condition lists never reach
  // the number parsing.
  text = text.substr(0, text.find(';'));
  const auto type = SplitAt(text, ',');
  // The type must be one digit from 0 to 4; "10" and "5" are refused.
  if (!type || type->first.size() != 1 || type->first[0] < '0' || type->first[0] > '4') {
    return std::nullopt;
  }
  const auto rest = SplitAt(type->second, ',');
  if (!rest) return std::nullopt;
  const auto address = ParseHex32(rest->first);
  const auto kind = ParseHex32(rest->second);
  if (!address || !kind) return std::nullopt;
  return PointRequest{type->first[0] - '0', *address, *kind};
}

std::optional<XferRead> ParseXferRead(std::string_view text) {
  const auto object = SplitAt(text, ':');
  if (!object) return std::nullopt;
  const auto operation = SplitAt(object->second, ':');
  // Only read operations are accepted. "features:read:target.xml:0,fff" gives object "features",
  // annex "target.xml", offset 0 and length 0xfff.
  if (!operation || operation->first != "read") return std::nullopt;
  const auto annex = SplitAt(operation->second, ':');
  if (!annex) return std::nullopt;
  // The window goes through ParseAddressLength, so offset plus length must also stay within 32
  // bits.
  const auto window = ParseAddressLength(annex->second);
  if (!window) return std::nullopt;
  return XferRead{std::string(object->first), std::string(annex->first), window->address,
                  window->length};
}

std::optional<RegisterWrite> ParseRegisterWrite(std::string_view text) {
  const auto parts = SplitAt(text, '=');
  if (!parts) return std::nullopt;
  const auto number = ParseHex32(parts->first);
  const auto value = ParseRegisterHex(parts->second);
  if (!number || !value) return std::nullopt;
  return RegisterWrite{*number, *value};
}

std::string RegisterHex(uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  return ToHex(std::string_view(bytes, sizeof(bytes)));
}

std::optional<uint32_t> ParseRegisterHex(std::string_view text) {
  // Exactly eight digits are required, so a shorter value is never zero-extended.
  if (text.size() != 8) return std::nullopt;
  const auto bytes = FromHex(text);
  if (!bytes) return std::nullopt;
  uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Byte i lands at bits 8*i, undoing RegisterHex: "78563412" gives 0x12345678.
    value |= uint32_t{static_cast<uint8_t>((*bytes)[i])} << (8 * i);
  }
  return value;
}

}  // namespace nvkit::host::gdb
