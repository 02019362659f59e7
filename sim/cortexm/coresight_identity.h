// The identification words (peripheral and component ID) at the top of every debug component's
// 4 KiB window, which a debugger reads while walking the ROM table.
#pragma once

#include <cstdint>
#include <optional>

namespace nvkit::sim {

struct CoresightIdentity {
  uint16_t partNumber;     // 12 bits
  uint8_t componentClass;  // 4 bits: 0x1 ROM table, 0x9 CoreSight component, 0xE generic IP
};

inline constexpr CoresightIdentity kScsIdentity{0x008, 0xE};
inline constexpr CoresightIdentity kDwtIdentity{0x00A, 0xE};
inline constexpr CoresightIdentity kBpuIdentity{0x00B, 0xE};
inline constexpr CoresightIdentity kRomTableIdentity{0x471, 0x1};
inline constexpr CoresightIdentity kItmIdentity{0x001, 0x9};
inline constexpr CoresightIdentity kTpiuIdentity{0x923, 0x9};

// The word at `offset` (0xFD0..0xFFC) of the component's window, or nothing for other offsets.
std::optional<uint32_t> ReadIdentificationWord(const CoresightIdentity& identity, uint32_t offset);

}  // namespace nvkit::sim
