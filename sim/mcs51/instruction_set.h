// The 8051 instruction set: one handler per opcode family, and each opcode's length and cycles.
#pragma once

#include <cstdint>

namespace nvkit::sim::mcs51 {

class Mcs51Core;

// Carries out `opcode`, whose byte has already been fetched (PC points past it).
using Handler = void (*)(Mcs51Core& core, uint8_t opcode);

Handler InstructionHandler(uint8_t opcode);
// Bytes including the opcode (1-3).
uint8_t OpcodeLength(uint8_t opcode);
// Machine cycles (1, 2 or 4).
uint8_t OpcodeCycles(uint8_t opcode);
// 0xA5 is the one opcode the 8051 leaves undefined.
inline constexpr uint8_t kUndefinedOpcode = 0xA5;

}  // namespace nvkit::sim::mcs51
