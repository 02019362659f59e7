/*
 * Program-flow instructions. Each handler starts with PC already past the opcode and fetches its
 * remaining bytes before it computes a target, so relative offsets and return addresses count from
 * the end of the instruction. Calls push the PC low byte first and then the high byte, and Return
 * pops them in the reverse order.
 */
#include "sim/mcs51/branch_instructions.h"

#include "sim/mcs51/operand.h"

namespace nvkit::sim::mcs51 {

namespace {

void PushReturnAddress(Mcs51Core& core) {
  // The low byte goes first so that Return, which pops the high byte first, rebuilds the address.
  core.Push(static_cast<uint8_t>(core.pc));
  core.Push(static_cast<uint8_t>(core.pc >> 8));
}

void BranchIf(Mcs51Core& core, bool condition) {
  const uint8_t offset = core.FetchByte();
  // The offset is fetched even when the branch is not taken, so PC always skips it.
  if (condition) JumpRelative(core, offset);
}

}  // namespace

// The target keeps the top five bits of the address after the instruction.
void AbsoluteJumpOrCall(Mcs51Core& core, uint8_t opcode) {
  const uint8_t low = core.FetchByte();
  // Example: PC is 0x1234 after the instruction, opcode 0x71 (bits 7-5 = 011, bit 4 set, so a
  // call), low byte 0x56. The target is 0x1000 | 0x300 | 0x56 = 0x1356.
  const uint16_t target = static_cast<uint16_t>((core.pc & 0xF800) | (opcode & 0xE0) << 3 | low);
  if ((opcode & 0x10) != 0) PushReturnAddress(core);
  core.pc = target;
}

void LongJump(Mcs51Core& core, uint8_t) {
  core.pc = core.FetchWord();
}

void LongCall(Mcs51Core& core, uint8_t) {
  const uint16_t target = core.FetchWord();
  PushReturnAddress(core);
  core.pc = target;
}

void Return(Mcs51Core& core, uint8_t) {
  const uint8_t high = core.Pop();
  core.pc = static_cast<uint16_t>(high << 8 | core.Pop());
}

void ShortJump(Mcs51Core& core, uint8_t) {
  BranchIf(core, true);
}

void JumpIndirect(Mcs51Core& core, uint8_t) {
  // The sum wraps within 16 bits.
  core.pc = static_cast<uint16_t>(core.Dptr() + core.A());
}

void JumpOnCarry(Mcs51Core& core, uint8_t opcode) {
  // 0x40 (JC) branches on CY set; 0x50 (JNC) branches on CY clear.
  BranchIf(core, core.Flag(kPswCY) == (opcode == 0x40));
}

void JumpOnAccumulator(Mcs51Core& core, uint8_t opcode) {
  BranchIf(core, (core.A() == 0) == (opcode == 0x60));
}

void JumpOnBit(Mcs51Core& core, uint8_t opcode) {
  const uint8_t bit = core.FetchByte();
  const bool set = core.ReadBit(bit);
  // JBC (0x10) clears the bit only when it was set, which is also when it branches. JB (0x20)
  // branches on set, and JNB (0x30) branches on clear.
  if (opcode == 0x10 && set) core.WriteBit(bit, false);
  BranchIf(core, set == (opcode != 0x30));
}

// CY is set when the first operand is below the second, unsigned.
void CompareAndJump(Mcs51Core& core, uint8_t opcode) {
  const bool withAccumulator = (opcode & 0x0F) < 6;
  const Operand operand = DecodeOperand(core, opcode);
  const uint8_t left = withAccumulator ? core.A() : ReadOperand(core, operand);
  // Columns 4-5 compare A with the decoded operand; the other columns compare the decoded operand
  // with an immediate byte fetched next. In every form the operand bytes come before the offset.
  const uint8_t right = withAccumulator ? ReadOperand(core, operand) : core.FetchByte();
  core.SetFlag(kPswCY, left < right);
  BranchIf(core, left != right);
}

void DecrementAndJump(Mcs51Core& core, uint8_t opcode) {
  const Operand counter = DecodeOperand(core, opcode);
  const uint8_t value = static_cast<uint8_t>(ReadOperand(core, counter) - 1);
  WriteOperand(core, counter, value);
  // The counter wraps, so a counter that starts at 0 makes 256 passes.
  BranchIf(core, value != 0);
}

}  // namespace nvkit::sim::mcs51
