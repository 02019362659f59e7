// Boolean handlers on the carry flag and addressable bits.
#pragma once

#include <cstdint>

namespace nvkit::sim::mcs51 {

class Mcs51Core;

void CarryLogic(Mcs51Core& core, uint8_t opcode);  // ORL/ANL C,bit and C,/bit
void MoveBitToCarry(Mcs51Core& core, uint8_t opcode);
void MoveCarryToBit(Mcs51Core& core, uint8_t opcode);
void ChangeBit(Mcs51Core& core, uint8_t opcode);  // CPL, CLR, SETB of a bit or of C

}  // namespace nvkit::sim::mcs51
