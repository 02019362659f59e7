// Data transfer handlers: MOV in all its forms, MOVC, MOVX, PUSH, POP, XCH, XCHD.
#pragma once

#include <cstdint>

namespace nvkit::sim::mcs51 {

class Mcs51Core;

void MoveImmediate(Mcs51Core& core, uint8_t opcode);        // MOV A/direct/@Ri/Rn,#data
void MoveToDirect(Mcs51Core& core, uint8_t opcode);         // MOV direct,direct/@Ri/Rn
void MoveFromDirect(Mcs51Core& core, uint8_t opcode);       // MOV @Ri/Rn,direct
void MoveToAccumulator(Mcs51Core& core, uint8_t opcode);    // MOV A,direct/@Ri/Rn
void MoveFromAccumulator(Mcs51Core& core, uint8_t opcode);  // MOV direct/@Ri/Rn,A
void MoveDptrImmediate(Mcs51Core& core, uint8_t opcode);
void MoveCode(Mcs51Core& core, uint8_t opcode);      // MOVC A,@A+PC / @A+DPTR
void MoveExternal(Mcs51Core& core, uint8_t opcode);  // MOVX both ways, @DPTR and @Ri
void PushDirect(Mcs51Core& core, uint8_t opcode);
void PopDirect(Mcs51Core& core, uint8_t opcode);
void Exchange(Mcs51Core& core, uint8_t opcode);
void ExchangeDigit(Mcs51Core& core, uint8_t opcode);

}  // namespace nvkit::sim::mcs51
