/*
 * Implements the 8051 data-transfer instructions as handlers that receive the core and the opcode
 * already fetched, and fetch any further instruction bytes themselves through FetchByte or
 * FetchWord, so the PC ends past the whole instruction. DecodeOperand turns the opcode's low
 * nibble into an immediate, direct or indirect location, which lets one handler serve a whole row
 * of the opcode grid. Inside each handler the fetches follow the byte order of the encoded
 * instruction, so reordering them would swap operands.
 */
#include "sim/mcs51/transfer_instructions.h"

#include "sim/mcs51/operand.h"

namespace nvkit::sim::mcs51 {

void MoveImmediate(Mcs51Core& core, uint8_t opcode) {
  // Column 4 would decode as an immediate operand, which WriteOperand ignores, so MOV A,#data
  // (0x74) writes A itself from its one data byte.
  if ((opcode & 0x0F) == 4) {
    core.SetA(core.FetchByte());
    return;
  }
  // The destination is decoded first because its address byte comes before the data byte, e.g.
  // 0x75 dir,#data.
  const Operand destination = DecodeOperand(core, opcode);
  WriteOperand(core, destination, core.FetchByte());
}

// 0x85 carries the source address before the destination address.
void MoveToDirect(Mcs51Core& core, uint8_t opcode) {
  // The source is decoded, and its byte fetched, before the destination address byte is fetched.
  const uint8_t value = ReadOperand(core, DecodeOperand(core, opcode));
  core.WriteDirect(core.FetchByte(), value);
}

void MoveFromDirect(Mcs51Core& core, uint8_t opcode) {
  const Operand destination = DecodeOperand(core, opcode);
  WriteOperand(core, destination, core.ReadDirect(core.FetchByte()));
}

void MoveToAccumulator(Mcs51Core& core, uint8_t opcode) {
  core.SetA(ReadOperand(core, DecodeOperand(core, opcode)));
}

void MoveFromAccumulator(Mcs51Core& core, uint8_t opcode) {
  WriteOperand(core, DecodeOperand(core, opcode), core.A());
}

void MoveDptrImmediate(Mcs51Core& core, uint8_t) {
  core.SetDptr(core.FetchWord());
}

void MoveCode(Mcs51Core& core, uint8_t opcode) {
  // For 0x83 the PC already points past this one-byte instruction; the 16-bit sum wraps, e.g. PC
  // 0x0101 with A 0x10 reads code at 0x0111.
  const uint16_t base = opcode == 0x83 ? core.pc : core.Dptr();
  core.SetA(core.code[static_cast<uint16_t>(base + core.A())]);
}

// @Ri addresses the 256-byte page that P2 selects, as the port drives the high address lines.
void MoveExternal(Mcs51Core& core, uint8_t opcode) {
  // Low nibble 0 is @DPTR; otherwise bit 0 picks R0 or R1, e.g. P2 0x12 with R1 0x34 gives 0x1234.
  const uint16_t address =
      (opcode & 0x0F) == 0 ? core.Dptr()
                           : static_cast<uint16_t>(core.ReadDirect(kP2) << 8 | core.R(opcode & 1));
  // The 0xE_ row reads xdata into A; the 0xF_ row writes A out.
  if ((opcode & 0xF0) == 0xE0) {
    core.SetA(core.xdata[address]);
  } else {
    core.xdata[address] = core.A();
  }
}

// SP is incremented before the operand is read, so PUSH SP stores the incremented value.
void PushDirect(Mcs51Core& core, uint8_t) {
  const uint8_t address = core.FetchByte();
  const uint8_t sp = static_cast<uint8_t>(core.Sp() + 1);
  core.SetSp(sp);
  core.idata[sp] = core.ReadDirect(address);
}

void PopDirect(Mcs51Core& core, uint8_t) {
  const uint8_t address = core.FetchByte();
  core.WriteDirect(address, core.Pop());
}

void Exchange(Mcs51Core& core, uint8_t opcode) {
  const Operand other = DecodeOperand(core, opcode);
  // The old value is read before A is written over it, so both sides keep their original contents.
  const uint8_t value = ReadOperand(core, other);
  WriteOperand(core, other, core.A());
  core.SetA(value);
}

void ExchangeDigit(Mcs51Core& core, uint8_t opcode) {
  // XCHD swaps only the low nibbles, e.g. A 0x5A and a cell of 0x3C give A 0x5C and a cell of
  // 0x3A.
  uint8_t& cell = core.idata[core.R(opcode & 1)];
  const uint8_t a = core.A();
  core.SetA(static_cast<uint8_t>((a & 0xF0) | (cell & 0x0F)));
  cell = static_cast<uint8_t>((cell & 0xF0) | (a & 0x0F));
}

}  // namespace nvkit::sim::mcs51
