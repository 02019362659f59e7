// Little-endian fields of the adapter's 64-byte command and reply payloads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/little_endian.h"

namespace nvkit::sim::probe {

constexpr size_t kPayloadSize = 64;

// Fields at an offset of a payload, bounds checked by the span (the byte order itself is the
// platform's one set of helpers).
inline uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) {
  return platform::GetU32(bytes.subspan(at, 4).data());
}

inline void PutU32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  platform::PutU32(bytes.subspan(at, 4).data(), value);
}

inline void PutU16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  platform::PutU16(bytes.subspan(at, 2).data(), value);
}

// One command report's payload (the bytes after the report ID), zero-filled to 64 bytes.
class Request {
 public:
  explicit Request(std::span<const uint8_t> payload) {
    for (size_t i = 0; i < payload.size() && i < kPayloadSize; ++i) bytes_[i] = payload[i];
  }
  uint16_t Code() const { return platform::GetU16(bytes_.data()); }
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
