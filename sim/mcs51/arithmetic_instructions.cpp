/*
 * Carries out the 8051 arithmetic, logic and accumulator instructions on an Mcs51Core. Each
 * handler runs after its opcode byte has been fetched. It decodes its operand from the opcode's
 * column through DecodeOperand, which fetches any further bytes, and it reads and writes through
 * ReadOperand and WriteOperand. Handlers set PSW flags directly with SetFlag. ADD and ADDC share
 * one flag routine, and the logic handlers choose OR, AND or XOR from the opcode's high nibble.
 */
#include "sim/mcs51/arithmetic_instructions.h"

#include "sim/mcs51/operand.h"

namespace nvkit::sim::mcs51 {

namespace {

// A + operand + carry-in with the flags ADD and ADDC set.
void AddToAccumulator(Mcs51Core& core, uint8_t operand, unsigned carryIn) {
  const unsigned a = core.A();
  const unsigned sum = a + operand + carryIn;
  // OV means the carry into bit 7 differs from the carry out of it, and carry6 is that carry into
  // bit 7. For example, 0x7F + 0x01 with no carry gives carry6 true and carry7 false, so OV is set
  // and CY is clear.
  const bool carry6 = ((a & 0x7F) + (operand & 0x7F) + carryIn) > 0x7F;
  const bool carry7 = sum > 0xFF;
  core.SetFlag(kPswCY, carry7);
  // Half carry out of the low nibble: 0x0F + 0x01 sets AC.
  core.SetFlag(kPswAC, ((a & 0x0F) + (operand & 0x0F) + carryIn) > 0x0F);
  core.SetFlag(kPswOV, carry6 != carry7);
  core.SetA(static_cast<uint8_t>(sum));
}

// Column 4 of the INC/DEC rows is A itself, not #data.
Operand IncDecOperand(Mcs51Core& core, uint8_t opcode) {
  // DecodeOperand would read column 4 as an immediate byte, so INC A (0x04) and DEC A (0x14)
  // address A as the direct SFR ACC instead.
  if ((opcode & 0x0F) == 4) return {Operand::kDirect, kACC};
  return DecodeOperand(core, opcode);
}

// The row picks the operation: 0x40 is ORL, 0x50 is ANL, and any other row (0x60) is XRL.
uint8_t Logic(uint8_t row, uint8_t left, uint8_t right) {
  switch (row) {
    case 0x40:
      return left | right;
    case 0x50:
      return left & right;
    default:
      return left ^ right;
  }
}

}  // namespace

void Increment(Mcs51Core& core, uint8_t opcode) {
  const Operand operand = IncDecOperand(core, opcode);
  // No flags change, and the value wraps, so 0xFF becomes 0x00.
  WriteOperand(core, operand, static_cast<uint8_t>(ReadOperand(core, operand) + 1));
}

void Decrement(Mcs51Core& core, uint8_t opcode) {
  const Operand operand = IncDecOperand(core, opcode);
  WriteOperand(core, operand, static_cast<uint8_t>(ReadOperand(core, operand) - 1));
}

void Add(Mcs51Core& core, uint8_t opcode) {
  AddToAccumulator(core, ReadOperand(core, DecodeOperand(core, opcode)), 0);
}

void AddWithCarry(Mcs51Core& core, uint8_t opcode) {
  const uint8_t value = ReadOperand(core, DecodeOperand(core, opcode));
  AddToAccumulator(core, value, core.Flag(kPswCY) ? 1 : 0);
}

void SubtractWithBorrow(Mcs51Core& core, uint8_t opcode) {
  const unsigned operand = ReadOperand(core, DecodeOperand(core, opcode));
  const unsigned borrowIn = core.Flag(kPswCY) ? 1 : 0;
  const unsigned a = core.A();
  const unsigned difference = a - operand - borrowIn;
  // The same carry-into/carry-out rule as for addition, applied to borrows. For example, A=0x80,
  // operand 0x01, CY=0: borrow6 is true and borrow7 is false, so OV is set, A becomes 0x7F and CY
  // is clear.
  const bool borrow6 = (a & 0x7F) < (operand & 0x7F) + borrowIn;
  const bool borrow7 = a < operand + borrowIn;
  core.SetFlag(kPswCY, borrow7);
  core.SetFlag(kPswAC, (a & 0x0F) < (operand & 0x0F) + borrowIn);
  core.SetFlag(kPswOV, borrow6 != borrow7);
  core.SetA(static_cast<uint8_t>(difference));
}

void LogicToAccumulator(Mcs51Core& core, uint8_t opcode) {
  const uint8_t value = ReadOperand(core, DecodeOperand(core, opcode));
  core.SetA(Logic(opcode & 0xF0, core.A(), value));
}

void LogicToDirect(Mcs51Core& core, uint8_t opcode) {
  const uint8_t address = core.FetchByte();
  // Column 3 (0x43, 0x53, 0x63) has an immediate byte after the address; column 2 uses A. The
  // address is fetched first because it comes first in the instruction.
  const uint8_t value = (opcode & 0x0F) == 3 ? core.FetchByte() : core.A();
  core.WriteDirect(address, Logic(opcode & 0xF0, core.ReadDirect(address), value));
}

void Multiply(Mcs51Core& core, uint8_t) {
  // The product is at most 0xFF * 0xFF = 0xFE01; the low byte goes to A and the high byte to B,
  // and OV is set whenever B ends nonzero.
  const unsigned product = unsigned{core.A()} * core.B();
  core.SetA(static_cast<uint8_t>(product));
  core.SetB(static_cast<uint8_t>(product >> 8));
  core.SetFlag(kPswCY, false);
  core.SetFlag(kPswOV, product > 0xFF);
}

// Division by zero sets OV and leaves A and B as they were.
void Divide(Mcs51Core& core, uint8_t) {
  core.SetFlag(kPswCY, false);
  const uint8_t divisor = core.B();
  // OV is set before the early return, so a zero divisor still reports itself.
  core.SetFlag(kPswOV, divisor == 0);
  if (divisor == 0) return;
  const uint8_t dividend = core.A();
  core.SetA(static_cast<uint8_t>(dividend / divisor));
  core.SetB(static_cast<uint8_t>(dividend % divisor));
}

// Adds 6 to a low digit above 9 (or after a half carry) and 0x60 to a high digit above 9 (or
// after a carry); CY is set by a carry out of either addition and never cleared.
void DecimalAdjust(Mcs51Core& core, uint8_t) {
  unsigned a = core.A();
  bool carry = core.Flag(kPswCY);
  // Trace: A=0x9B, AC=0, CY=0. The low nibble 0xB exceeds 9, giving 0xA1. Then the high nibble
  // 0xA0 exceeds 0x90, giving 0x101, so CY is set and A becomes 0x01.
  if ((a & 0x0F) > 9 || core.Flag(kPswAC)) {
    a += 0x06;
    carry = carry || a > 0xFF;
    a &= 0xFF;
  }
  if ((a & 0xF0) > 0x90 || carry) {
    a += 0x60;
    // Here a may exceed 0xFF; the cast in SetA drops bit 8.
    carry = carry || a > 0xFF;
  }
  core.SetFlag(kPswCY, carry);
  core.SetA(static_cast<uint8_t>(a));
}

void IncrementDptr(Mcs51Core& core, uint8_t) {
  // DPTR wraps from 0xFFFF to 0x0000.
  core.SetDptr(static_cast<uint16_t>(core.Dptr() + 1));
}

void AccumulatorOperation(Mcs51Core& core, uint8_t opcode) {
  const uint8_t a = core.A();
  const uint8_t carry = core.Flag(kPswCY) ? 1 : 0;
  switch (opcode) {
    case 0x03:  // RR A
      core.SetA(static_cast<uint8_t>(a >> 1 | a << 7));
      break;
    case 0x13:  // RRC A
      core.SetFlag(kPswCY, (a & 1) != 0);
      // carry was read before this SetFlag, so RRC and RLC rotate the old CY in.
      core.SetA(static_cast<uint8_t>(a >> 1 | carry << 7));
      break;
    case 0x23:  // RL A
      core.SetA(static_cast<uint8_t>(a << 1 | a >> 7));
      break;
    case 0x33:  // RLC A
      core.SetFlag(kPswCY, (a & 0x80) != 0);
      core.SetA(static_cast<uint8_t>(a << 1 | carry));
      break;
    case 0xC4:  // SWAP A
      core.SetA(static_cast<uint8_t>(a << 4 | a >> 4));
      break;
    case 0xE4:  // CLR A
      core.SetA(0);
      break;
    // Of the opcodes the dispatch table sends here, only 0xF4 falls through to this branch.
    default:  // 0xF4 CPL A
      core.SetA(static_cast<uint8_t>(~a));
      break;
  }
}

}  // namespace nvkit::sim::mcs51
