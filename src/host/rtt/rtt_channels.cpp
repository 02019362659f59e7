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

// Where the offsets of every up channel in use lie: the descriptors are neighbours, so one
// read takes them all (none in use: length 0).
RttChannels::OffsetsRange RttChannels::UpOffsetsRange() const {
  const std::vector<BufferDescriptor>& up = block_.up;
  const auto first = std::find_if(up.begin(), up.end(), InUse);
  if (first == up.end()) return {};
  const auto last = std::find_if(up.rbegin(), up.rend(), InUse).base();
  const uint32_t from = first->address + kWriteOffsetAt;
  return {from, (last - 1)->address + kReadOffsetAt + 4 - from};
}

void RttChannels::TakeUpOffsets(const OffsetsRange& range, std::span<const uint8_t> offsets) {
  for (BufferDescriptor& d : block_.up) {
    if (!InUse(d)) continue;
    const uint32_t at = d.address + kWriteOffsetAt - range.from;
    d.writeOffset = LittleEndianWord(offsets, at);
    d.readOffset = LittleEndianWord(offsets, at + 4);
  }
}

bool RttChannels::ReadUpOffsets() {
  const OffsetsRange range = UpOffsetsRange();
  if (range.length == 0) return true;
  std::vector<uint8_t> offsets(range.length);
  if (!memory_.Read(range.from, offsets)) return false;
  TakeUpOffsets(range, offsets);
  return true;
}

// The reads of the bytes from the read offset up to the write offset into `raw`: one read, or
// two where they run across the end of the ring, unless so little of the ring is left out that
// one read of all of it is cheaper (true: `raw` then holds the whole ring).
bool RttChannels::AddRingReads(const BufferDescriptor& d, std::string& raw,
                               std::vector<MemoryStep>& steps) {
  const uint32_t from = d.readOffset;
  const uint32_t count = (d.writeOffset + d.size - from) % d.size;
  const uint32_t first = std::min(count, d.size - from);
  const bool whole = first < count && d.size - count < kBytesWorthARead;
  raw.resize(whole ? d.size : count);
  auto* bytes = reinterpret_cast<uint8_t*>(raw.data());
  if (whole) {
    steps.push_back({false, d.buffer, std::span(bytes, d.size)});
    return true;
  }
  steps.push_back({false, d.buffer + from, std::span(bytes, first)});
  if (first < count) steps.push_back({false, d.buffer, std::span(bytes + first, count - first)});
  return false;
}

bool RttChannels::AnyUpBytes() const {
  return std::any_of(block_.up.begin(), block_.up.end(), [](const BufferDescriptor& d) {
    return InUse(d) && d.writeOffset != d.readOffset;
  });
}

// A look: the offsets (those read behind the last look's accesses when they show bytes, else
// read now), then for every channel with bytes their reads and the read offset handed back,
// and behind those the offsets again for the next look, all in one batch so that a port that
// can overlaps their exchanges. The target sees each read offset only after its bytes were read.
std::optional<std::vector<std::string>> RttChannels::ReadUp() {
  if (!(offsetsAhead_ && AnyUpBytes()) && !ReadUpOffsets()) return std::nullopt;
  offsetsAhead_ = false;
  std::vector<BufferDescriptor>& up = block_.up;
  std::vector<std::string> raw(up.size());
  std::vector<bool> whole(up.size());
  std::vector<std::array<uint8_t, 4>> readOffsets(up.size());
  std::vector<MemoryStep> steps;
  for (std::size_t channel = 0; channel < up.size(); ++channel) {
    BufferDescriptor& d = up[channel];
    if (!InUse(d)) continue;
    if (!d.Usable()) return std::nullopt;
    if (d.writeOffset == d.readOffset) continue;
    whole[channel] = AddRingReads(d, raw[channel], steps);
    readOffsets[channel] = WordBytes(d.writeOffset);
    steps.push_back({true, d.address + kReadOffsetAt, readOffsets[channel]});
  }
  std::vector<std::string> bytes(up.size());
  if (steps.empty()) return bytes;
  const OffsetsRange range = UpOffsetsRange();
  std::vector<uint8_t> offsets(range.length);
  steps.push_back({false, range.from, offsets});
  if (!memory_.Steps(steps)) return std::nullopt;
  for (std::size_t channel = 0; channel < up.size(); ++channel) {
    BufferDescriptor& d = up[channel];
    if (!InUse(d) || d.writeOffset == d.readOffset) continue;
    bytes[channel] = whole[channel]
                         ? raw[channel].substr(d.readOffset) + raw[channel].substr(0, d.writeOffset)
                         : std::move(raw[channel]);
    d.readOffset = d.writeOffset;
  }
  TakeUpOffsets(range, offsets);
  offsetsAhead_ = true;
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
