/*
 * Formats bytes as hex dump lines, 16 bytes each, with a printable-ASCII column. On 8051 targets
 * each line address is written in its space.
 */
#include "commands/memory_dump.h"

#include <fmt/format.h>

#include "commands/space_address.h"

namespace nvkit::host {
namespace {

constexpr std::size_t kBytesPerLine = 16;

char Printable(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

std::string LineAddress(uint32_t address, uint32_t family) {
  if (family == AG_FAMILY_8051) return TargetAddressText(family, address);
  return fmt::format("{:08X}", address);
}

}  // namespace

std::string FormatDump(uint32_t address, std::span<const uint8_t> bytes, uint32_t family) {
  std::string dump;
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    // The last line may be short: 20 bytes make one line of 16 and one of 4.
    const auto line = bytes.subspan(at, std::min(kBytesPerLine, bytes.size() - at));
    std::string hex;
    std::string ascii;
    for (uint8_t byte : line) {
      hex += fmt::format("{}{:02x}", hex.empty() ? "" : " ", byte);
      ascii += Printable(byte);
    }
    // Width 47 is 16 bytes times 3 characters less one space, so the ASCII column lines up even on
    // a short last line.
    dump += fmt::format("{}: {:<47}  {}\n", LineAddress(static_cast<uint32_t>(address + at), family),
                        hex, ascii);
  }
  return dump;
}

}  // namespace nvkit::host
