// The 8051 adapter protocol's 64-byte reports: a 0x1F 0x73 prefix, a big-endian command code and,
// in replies, the command's high byte and a status; the adapter-information exchange begins with
// 0xDE 0xCE instead.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace nvkit::sim::probe51 {

constexpr size_t kReportSize = 64;
constexpr uint8_t kPrefix0 = 0x1F;  // 0x1F73 = 8051
constexpr uint8_t kPrefix1 = 0x73;
constexpr uint8_t kInfoPrefix0 = 0xDE;
constexpr uint8_t kInfoPrefix1 = 0xCE;
constexpr size_t kChunkLimit = 56;  // data bytes one read or write report carries
constexpr size_t kDataOffset = 8;   // where they start in the report

enum Status : uint8_t {
  kStatusOk = 0x10,  // also "running" in a status reply
  kStatusHalted = 0x11,
  kStatusFailed = 0x80,
  kStatusResetFailed = 0x81,
  kStatusMemoryRefused = 0x8F,
};

class Request51 {
 public:
  explicit Request51(std::span<const uint8_t> payload) {
    for (size_t i = 0; i < payload.size() && i < kReportSize; ++i) bytes_[i] = payload[i];
  }
  bool HasPrefix(uint8_t first, uint8_t second) const {
    return bytes_[0] == first && bytes_[1] == second;
  }
  uint16_t Code() const { return BigEndian16(2); }
  uint8_t U8(size_t at) const { return bytes_[at]; }
  uint16_t BigEndian16(size_t at) const {
    return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::span<const uint8_t> Bytes(size_t from, size_t count) const {
    return std::span<const uint8_t>(bytes_).subspan(from, count);
  }

 private:
  std::array<uint8_t, kReportSize> bytes_{};
};

// A reply report: prefix, the command's high byte and the status, the rest zero until filled.
class Reply51 {
 public:
  Reply51(uint16_t code, uint8_t status)
      : bytes_{kPrefix0, kPrefix1, static_cast<uint8_t>(code >> 8), status} {}
  uint8_t& operator[](size_t at) { return bytes_[at]; }
  void PutBigEndian16(size_t at, uint16_t value) {
    bytes_[at] = static_cast<uint8_t>(value >> 8);
    bytes_[at + 1] = static_cast<uint8_t>(value);
  }
  void PutBigEndian32(size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  std::span<uint8_t> Bytes(size_t from, size_t count) {
    return std::span<uint8_t>(bytes_).subspan(from, count);
  }
  std::span<const uint8_t> All() const { return bytes_; }

 private:
  std::array<uint8_t, kReportSize> bytes_{};
};

}  // namespace nvkit::sim::probe51
