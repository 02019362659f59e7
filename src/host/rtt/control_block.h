// The RTT control block in target RAM, in its public layout: a 16-byte ID ("SEGGER RTT" and
// zeros), the up and down buffer counts, then one 24-byte descriptor per buffer (up buffers
// first): name pointer, buffer pointer, size, write offset, read offset, flags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nvkit::host::rtt {

inline constexpr std::string_view kControlBlockId{"SEGGER RTT\0\0\0\0\0\0", 16};
inline constexpr uint32_t kIdLength = 16;
inline constexpr uint32_t kHeaderLength = 24;      // ID and the two counts
inline constexpr uint32_t kDescriptorLength = 24;  // six words
inline constexpr uint32_t kWriteOffsetAt = 12;     // within a descriptor
inline constexpr uint32_t kReadOffsetAt = 16;
// More buffers than any firmware declares: a block claiming more is not taken for one.
inline constexpr uint32_t kMaxBuffers = 32;

// Flags bits 0-1: what the target does with a write that does not fit.
enum class BufferMode : uint32_t { kSkip = 0, kTrim = 1, kBlock = 2 };

struct BufferDescriptor {
  uint32_t address = 0;  // of the descriptor itself
  uint32_t name = 0;
  uint32_t buffer = 0;
  uint32_t size = 0;
  uint32_t writeOffset = 0;
  uint32_t readOffset = 0;
  uint32_t flags = 0;

  BufferMode Mode() const { return static_cast<BufferMode>(flags & 3u); }
  // An unused slot (no buffer) or one whose offsets a reader must not follow.
  bool Usable() const { return buffer != 0 && size > 1 && writeOffset < size && readOffset < size; }
};

struct ControlBlock {
  uint32_t address = 0;
  std::vector<BufferDescriptor> up;
  std::vector<BufferDescriptor> down;
};

// The ID and counts at the start of `header` (kHeaderLength bytes): the up and down counts, or
// nothing when these bytes are no control block.
std::optional<std::pair<uint32_t, uint32_t>> ParseHeader(std::span<const uint8_t> header);
// The descriptor in `bytes` (kDescriptorLength bytes) that lies at `address`.
BufferDescriptor ParseDescriptor(uint32_t address, std::span<const uint8_t> bytes);
// Where the ID starts in `bytes` (read from `base`), or nothing.
std::optional<uint32_t> FindId(uint32_t base, std::span<const uint8_t> bytes);

uint32_t LittleEndianWord(std::span<const uint8_t> bytes, std::size_t at);

}  // namespace nvkit::host::rtt
