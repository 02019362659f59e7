// Program-flow handlers: jumps, calls, returns, conditional and compare-and-jump instructions.
#pragma once

#include <cstdint>

namespace nvkit::sim::mcs51 {

class Mcs51Core;

void AbsoluteJumpOrCall(Mcs51Core& core, uint8_t opcode);  // AJMP, ACALL
void LongJump(Mcs51Core& core, uint8_t opcode);
void LongCall(Mcs51Core& core, uint8_t opcode);
void Return(Mcs51Core& core, uint8_t opcode);  // RET, RETI (no interrupt is ever in progress)
void ShortJump(Mcs51Core& core, uint8_t opcode);
void JumpIndirect(Mcs51Core& core, uint8_t opcode);       // JMP @A+DPTR
void JumpOnCarry(Mcs51Core& core, uint8_t opcode);        // JC, JNC
void JumpOnAccumulator(Mcs51Core& core, uint8_t opcode);  // JZ, JNZ
void JumpOnBit(Mcs51Core& core, uint8_t opcode);          // JBC, JB, JNB
void CompareAndJump(Mcs51Core& core, uint8_t opcode);     // CJNE
void DecrementAndJump(Mcs51Core& core, uint8_t opcode);   // DJNZ

}  // namespace nvkit::sim::mcs51
