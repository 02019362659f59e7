// The operand of opcode columns 4-F, the 8051's regular grid: #data, direct, @R0/@R1, R0-R7.
#pragma once

#include <cstdint>

#include "sim/mcs51/mcs51_core.h"

namespace nvkit::sim::mcs51 {

struct Operand {
  enum Kind : uint8_t { kImmediate, kDirect, kIdata };
  Kind kind;
  uint8_t value;  // the data, the direct address or the idata address
};

// Fetches the operand's byte where it has one.
inline Operand DecodeOperand(Mcs51Core& core, uint8_t opcode) {
  const uint8_t column = opcode & 0x0F;
  if (column == 4) return {Operand::kImmediate, core.FetchByte()};
  if (column == 5) return {Operand::kDirect, core.FetchByte()};
  if (column < 8) return {Operand::kIdata, core.R(column & 1)};
  return {Operand::kIdata, core.RegisterAddress(static_cast<uint8_t>(column - 8))};
}

inline uint8_t ReadOperand(const Mcs51Core& core, Operand operand) {
  switch (operand.kind) {
    case Operand::kImmediate:
      return operand.value;
    case Operand::kDirect:
      return core.ReadDirect(operand.value);
    case Operand::kIdata:
      break;
  }
  return core.idata[operand.value];
}

inline void WriteOperand(Mcs51Core& core, Operand operand, uint8_t value) {
  if (operand.kind == Operand::kDirect) {
    core.WriteDirect(operand.value, value);
  } else if (operand.kind == Operand::kIdata) {
    core.idata[operand.value] = value;
  }
}

// A relative jump: `offset` counts from the address after the instruction.
inline void JumpRelative(Mcs51Core& core, uint8_t offset) {
  core.pc = static_cast<uint16_t>(core.pc + static_cast<int8_t>(offset));
}

}  // namespace nvkit::sim::mcs51
