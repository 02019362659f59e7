// Small Thumb programs for the run-control tests, placed by the tests through the probe or the
// flash back door. Encodings from the ARMv6-M instruction set.
#pragma once

#include <cstdint>
#include <vector>

namespace nvkit::sim::testing::thumb {

constexpr uint16_t kNop = 0xBF00;
constexpr uint16_t kBkpt = 0xBE00;          // BKPT #0
constexpr uint16_t kBranchToSelf = 0xE7FE;  // B .
constexpr uint16_t kAddsR0Imm1 = 0x3001;    // ADDS R0, #1
constexpr uint16_t kAddsR0R0R1 = 0x1840;    // ADDS R0, R0, R1
constexpr uint16_t kStrR0AtR1 = 0x6008;     // STR R0, [R1]
constexpr uint16_t kBxLr = 0x4770;          // BX LR
constexpr uint16_t kBranchBack2 = 0xE7FD;   // B to the instruction before this one
constexpr uint16_t kBranchBack4 = 0xE7FC;   // B two instructions back

inline std::vector<uint8_t> Bytes(std::initializer_list<uint16_t> halfwords) {
  std::vector<uint8_t> bytes;
  for (uint16_t h : halfwords) {
    bytes.push_back(static_cast<uint8_t>(h));
    bytes.push_back(static_cast<uint8_t>(h >> 8));
  }
  return bytes;
}

// A vector table (initial SP, reset entry with the Thumb bit) for the start of flash.
inline std::vector<uint8_t> VectorTable(uint32_t stackTop, uint32_t resetEntry) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : {stackTop, resetEntry | 1u})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  return bytes;
}

}  // namespace nvkit::sim::testing::thumb
