#include "rtt/rtt_channels.h"

#include <array>
#include <vector>

namespace nvkit::host::rtt {
namespace {

std::array<uint8_t, 4> WordBytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

}  // namespace

std::optional<ControlBlock> RttChannels::ReadControlBlock(MemoryPort& memory, uint32_t address) {
  std::array<uint8_t, kHeaderLength> header{};
  if (!memory.Read(address, header)) return std::nullopt;
  const auto counts = ParseHeader(header);
  if (!counts) return std::nullopt;
  const uint32_t total = counts->first + counts->second;
  std::vector<uint8_t> descriptors(std::size_t{total} * kDescriptorLength);
  if (!memory.Read(address + kHeaderLength, descriptors)) return std::nullopt;
  ControlBlock block;
  block.address = address;
  for (uint32_t i = 0; i < total; ++i) {
    const uint32_t at = address + kHeaderLength + i * kDescriptorLength;
    const auto bytes =
        std::span<const uint8_t>(descriptors).subspan(i * kDescriptorLength, kDescriptorLength);
    (i < counts->first ? block.up : block.down).push_back(ParseDescriptor(at, bytes));
  }
  return block;
}

// Both offsets in one read: they are neighbours in the descriptor.
bool RttChannels::ReadOffsets(BufferDescriptor& d) {
  std::array<uint8_t, 8> offsets{};
  if (!memory_.Read(d.address + kWriteOffsetAt, offsets)) return false;
  d.writeOffset = LittleEndianWord(offsets, 0);
  d.readOffset = LittleEndianWord(offsets, 4);
  return true;
}

bool RttChannels::ReadRing(const BufferDescriptor& d, uint32_t from, uint32_t count,
                           std::string& out) {
  const uint32_t first = std::min(count, d.size - from);
  out.resize(count);
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  if (!memory_.Read(d.buffer + from, std::span(bytes, first))) return false;
  return first == count || memory_.Read(d.buffer, std::span(bytes + first, count - first));
}

std::optional<std::string> RttChannels::ReadUp(std::size_t channel) {
  if (channel >= block_.up.size()) return std::nullopt;
  BufferDescriptor& d = block_.up[channel];
  if (d.buffer == 0) return std::string();
  if (!ReadOffsets(d) || !d.Usable()) return std::nullopt;
  if (d.writeOffset == d.readOffset) return std::string();
  const uint32_t count = (d.writeOffset + d.size - d.readOffset) % d.size;
  std::string bytes;
  if (!ReadRing(d, d.readOffset, count, bytes)) return std::nullopt;
  if (!memory_.Write(d.address + kReadOffsetAt, WordBytes(d.writeOffset))) return std::nullopt;
  d.readOffset = d.writeOffset;
  return bytes;
}

std::optional<std::size_t> RttChannels::WriteDown(std::size_t channel, std::string_view bytes) {
  if (channel >= block_.down.size()) return std::nullopt;
  BufferDescriptor& d = block_.down[channel];
  if (!ReadOffsets(d) || !d.Usable()) return std::nullopt;
  const uint32_t free = (d.readOffset + d.size - d.writeOffset - 1) % d.size;
  const auto count = static_cast<uint32_t>(std::min<std::size_t>(free, bytes.size()));
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t first = std::min(count, d.size - d.writeOffset);
  if (!memory_.Write(d.buffer + d.writeOffset, std::span(data, first)) ||
      (first < count && !memory_.Write(d.buffer, std::span(data + first, count - first)))) {
    return std::nullopt;
  }
  // The write offset moves last: the target never sees bytes that are not there yet.
  const uint32_t next = (d.writeOffset + count) % d.size;
  if (count > 0 && !memory_.Write(d.address + kWriteOffsetAt, WordBytes(next))) {
    return std::nullopt;
  }
  d.writeOffset = next;
  return count;
}

}  // namespace nvkit::host::rtt
