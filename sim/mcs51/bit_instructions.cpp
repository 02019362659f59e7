/*
 * Boolean instructions on the carry flag and on bit-addressable memory. Each bit address is
 * fetched from the instruction stream and resolved through the core's ReadBit and WriteBit.
 */
#include "sim/mcs51/bit_instructions.h"

#include "sim/mcs51/mcs51_core.h"

namespace nvkit::sim::mcs51 {

void CarryLogic(Mcs51Core& core, uint8_t opcode) {
  // 0xA0 (ORL C,/bit) and 0xB0 (ANL C,/bit) use the complemented bit. 0x72 and 0xA0 OR it into C,
  // while 0x82 and 0xB0 AND it.
  const bool inverted = opcode == 0xA0 || opcode == 0xB0;
  const bool value = core.ReadBit(core.FetchByte()) != inverted;
  const bool carry = core.Flag(kPswCY);
  const bool isOr = opcode == 0x72 || opcode == 0xA0;
  core.SetFlag(kPswCY, isOr ? carry || value : carry && value);
}

void MoveBitToCarry(Mcs51Core& core, uint8_t) {
  core.SetFlag(kPswCY, core.ReadBit(core.FetchByte()));
}

void MoveCarryToBit(Mcs51Core& core, uint8_t) {
  core.WriteBit(core.FetchByte(), core.Flag(kPswCY));
}

// Column 2 acts on an addressable bit, column 3 on C; rows B, C, D complement, clear, set.
void ChangeBit(Mcs51Core& core, uint8_t opcode) {
  const bool onCarry = (opcode & 0x0F) == 3;
  // The forms that act on C have no operand byte, so nothing is fetched for them.
  const uint8_t bit = onCarry ? 0 : core.FetchByte();
  const bool old = onCarry ? core.Flag(kPswCY) : core.ReadBit(bit);
  // The high nibble selects the action: 0xD_ sets, 0xC_ clears, and 0xB_ complements.
  const bool value = opcode >= 0xD0 ? true : opcode >= 0xC0 ? false : !old;
  if (onCarry) {
    core.SetFlag(kPswCY, value);
  } else {
    core.WriteBit(bit, value);
  }
}

}  // namespace nvkit::sim::mcs51
