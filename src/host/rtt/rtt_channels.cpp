#include "rtt/rtt_channels.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nvkit::host::rtt {
namespace {

std::array<uint8_t, 4> WordBytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

bool InUse(const BufferDescriptor& d) {
  return d.buffer != 0;
}

// `count` bytes at `address` into `out` (no access at all for none).
bool ReadBytes(MemoryPort& memory, uint32_t address, uint32_t count, std::string& out) {
  out.resize(count);
  return count == 0 ||
         memory.Read(address, std::span(reinterpret_cast<uint8_t*>(out.data()), count));
}

// A read call is an adapter exchange: a request and a reply frame and the host's turn-around,
// as much time as some hundred more bytes in the replies of one read.
constexpr uint32_t kBytesWorthARead = 256;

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

// The offsets of every up channel in use, in one read: the descriptors are neighbours.
bool RttChannels::ReadUpOffsets() {
  std::vector<BufferDescriptor>& up = block_.up;
  const auto first = std::find_if(up.begin(), up.end(), InUse);
  if (first == up.end()) return true;
  const auto last = std::find_if(up.rbegin(), up.rend(), InUse).base();
  const uint32_t from = first->address + kWriteOffsetAt;
  std::vector<uint8_t> offsets((last - 1)->address + kReadOffsetAt + 4 - from);
  if (!memory_.Read(from, offsets)) return false;
  for (auto d = first; d != last; ++d) {
    const uint32_t at = d->address + kWriteOffsetAt - from;
    d->writeOffset = LittleEndianWord(offsets, at);
    d->readOffset = LittleEndianWord(offsets, at + 4);
  }
  return true;
}

// The bytes from the read offset up to the write offset: one read, or two where they run across
// the end of the ring, unless so little of the ring is left out that one read of all of it is
// cheaper.
bool RttChannels::ReadRing(const BufferDescriptor& d, std::string& out) {
  const uint32_t from = d.readOffset;
  const uint32_t count = (d.writeOffset + d.size - from) % d.size;
  const uint32_t first = std::min(count, d.size - from);
  if (first < count && d.size - count < kBytesWorthARead) {
    std::string ring;
    if (!ReadBytes(memory_, d.buffer, d.size, ring)) return false;
    out = ring.substr(from) + ring.substr(0, d.writeOffset);
    return true;
  }
  std::string wrapped;
  if (!ReadBytes(memory_, d.buffer + from, first, out) ||
      !ReadBytes(memory_, d.buffer, count - first, wrapped)) {
    return false;
  }
  out += wrapped;
  return true;
}

// The channel's new bytes into `out`, then its read offset handed back.
bool RttChannels::TakeUp(BufferDescriptor& d, std::string& out) {
  if (d.writeOffset == d.readOffset) return true;
  if (!ReadRing(d, out) || !memory_.Write(d.address + kReadOffsetAt, WordBytes(d.writeOffset))) {
    return false;
  }
  d.readOffset = d.writeOffset;
  return true;
}

std::optional<std::vector<std::string>> RttChannels::ReadUp() {
  if (!ReadUpOffsets()) return std::nullopt;
  std::vector<std::string> bytes(block_.up.size());
  for (std::size_t channel = 0; channel < block_.up.size(); ++channel) {
    BufferDescriptor& d = block_.up[channel];
    if (!InUse(d)) continue;
    if (!d.Usable() || !TakeUp(d, bytes[channel])) return std::nullopt;
  }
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
