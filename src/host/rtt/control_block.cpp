/*
 * Decodes RTT control block bytes read from target memory into numbers. It checks the header's ID
 * and buffer counts, splits out each 24-byte descriptor's six little-endian words, and finds the
 * ID's start address in a scanned stretch of RAM.
 */
#include "rtt/control_block.h"

#include <algorithm>

namespace nvkit::host::rtt {

uint32_t LittleEndianWord(std::span<const uint8_t> bytes, std::size_t at) {
  // The top byte is widened first because bytes promote to int, and a byte of 0x80 or more shifted
  // by 24 would overflow it. The caller must supply at least at+4 bytes, since span indexing is
  // unchecked.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::optional<std::pair<uint32_t, uint32_t>> ParseHeader(std::span<const uint8_t> header) {
  if (header.size() < kHeaderLength ||
      !std::equal(kControlBlockId.begin(), kControlBlockId.begin() + 11, header.begin())) {
    return std::nullopt;
  }
  const uint32_t up = LittleEndianWord(header, kIdLength);
  const uint32_t down = LittleEndianWord(header, kIdLength + 4);
  // Counts above kMaxBuffers reject the match, so stray bytes that happen to hold the ID never
  // lead to a huge descriptor read.
  if (up > kMaxBuffers || down > kMaxBuffers) return std::nullopt;
  return std::pair{up, down};
}

BufferDescriptor ParseDescriptor(uint32_t address, std::span<const uint8_t> bytes) {
  BufferDescriptor d;
  d.address = address;
  d.name = LittleEndianWord(bytes, 0);
  d.buffer = LittleEndianWord(bytes, 4);
  d.size = LittleEndianWord(bytes, 8);
  d.writeOffset = LittleEndianWord(bytes, kWriteOffsetAt);
  d.readOffset = LittleEndianWord(bytes, kReadOffsetAt);
  d.flags = LittleEndianWord(bytes, 20);
  return d;
}

std::optional<uint32_t> FindId(uint32_t base, std::span<const uint8_t> bytes) {
  // The ten characters and the zero after them; the rest of the 16 bytes is not checked (some
  // libraries leave it as it was).
  const std::string_view id = kControlBlockId.substr(0, 11);
  const auto found = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
  if (found == bytes.end()) return std::nullopt;
  return base + static_cast<uint32_t>(found - bytes.begin());
}

}  // namespace nvkit::host::rtt
