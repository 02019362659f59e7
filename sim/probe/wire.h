// Little-endian fields of the adapter's 64-byte command and reply payloads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace nvkit::sim::probe {

constexpr size_t kPayloadSize = 64;

inline uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

inline void PutU32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutU16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// One command report's payload (the bytes after the report ID), zero-filled to 64 bytes.
class Request {
 public:
  explicit Request(std::span<const uint8_t> payload) {
    for (size_t i = 0; i < payload.size() && i < kPayloadSize; ++i) bytes_[i] = payload[i];
  }
  uint16_t Code() const { return static_cast<uint16_t>(bytes_[0] | bytes_[1] << 8); }
  uint8_t U8(size_t at) const { return bytes_[at]; }
  uint32_t U32(size_t at) const { return GetU32(bytes_, at); }
  std::span<const uint8_t> Bytes(size_t from, size_t count) const {
    return std::span<const uint8_t>(bytes_).subspan(from, count);
  }
  std::span<const uint8_t> All() const { return bytes_; }

 private:
  std::array<uint8_t, kPayloadSize> bytes_{};
};

}  // namespace nvkit::sim::probe
