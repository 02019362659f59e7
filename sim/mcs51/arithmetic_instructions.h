// Arithmetic and logic handlers: ADD, ADDC, SUBB, INC, DEC, MUL, DIV, DA, ANL, ORL, XRL, the
// accumulator operations and rotates.
#pragma once

#include <cstdint>

namespace nvkit::sim::mcs51 {

class Mcs51Core;

void Increment(Mcs51Core& core, uint8_t opcode);
void Decrement(Mcs51Core& core, uint8_t opcode);
void Add(Mcs51Core& core, uint8_t opcode);
void AddWithCarry(Mcs51Core& core, uint8_t opcode);
void SubtractWithBorrow(Mcs51Core& core, uint8_t opcode);
void LogicToAccumulator(Mcs51Core& core, uint8_t opcode);  // ORL/ANL/XRL A,op
void LogicToDirect(Mcs51Core& core, uint8_t opcode);       // ORL/ANL/XRL direct,A / #data
void Multiply(Mcs51Core& core, uint8_t opcode);
void Divide(Mcs51Core& core, uint8_t opcode);
void DecimalAdjust(Mcs51Core& core, uint8_t opcode);
void IncrementDptr(Mcs51Core& core, uint8_t opcode);
void AccumulatorOperation(Mcs51Core& core, uint8_t opcode);  // RR, RRC, RL, RLC, SWAP, CLR, CPL

}  // namespace nvkit::sim::mcs51
