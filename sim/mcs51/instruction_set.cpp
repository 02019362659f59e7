/*
 * Builds a 256-entry handler table once, during static initialisation, and answers per-opcode
 * lookups for the handler, the length and the machine cycles. MakeHandler splits the opcode map by
 * its low nibble. Column 1 always goes to AJMP/ACALL. Columns 0, 2 and 3 are irregular and are
 * switched on the whole opcode. Columns 4-F mostly take one handler per row, with a few exceptions
 * diverted to SpecialGridHandler and the undefined opcode run as a no-op. Length and cycles come
 * straight from the two opcode-indexed tables.
 */
#include "sim/mcs51/instruction_set.h"

#include <array>

#include "sim/mcs51/arithmetic_instructions.h"
#include "sim/mcs51/bit_instructions.h"
#include "sim/mcs51/branch_instructions.h"
#include "sim/mcs51/transfer_instructions.h"

namespace nvkit::sim::mcs51 {

namespace {

// clang-format off
// Bytes per opcode, rows 0x00-0xF0.
constexpr std::array<uint8_t, 256> kLengths = {
    1,2,3,1,1,2,1,1,1,1,1,1,1,1,1,1,  3,2,3,1,1,2,1,1,1,1,1,1,1,1,1,1,
    3,2,1,1,2,2,1,1,1,1,1,1,1,1,1,1,  3,2,1,1,2,2,1,1,1,1,1,1,1,1,1,1,
    2,2,2,3,2,2,1,1,1,1,1,1,1,1,1,1,  2,2,2,3,2,2,1,1,1,1,1,1,1,1,1,1,
    2,2,2,3,2,2,1,1,1,1,1,1,1,1,1,1,  2,2,2,1,2,3,2,2,2,2,2,2,2,2,2,2,
    2,2,2,1,1,3,2,2,2,2,2,2,2,2,2,2,  3,2,2,1,2,2,1,1,1,1,1,1,1,1,1,1,
    2,2,2,1,1,1,2,2,2,2,2,2,2,2,2,2,  2,2,2,1,3,3,3,3,3,3,3,3,3,3,3,3,
    2,2,2,1,1,2,1,1,1,1,1,1,1,1,1,1,  2,2,2,1,1,3,1,1,2,2,2,2,2,2,2,2,
    1,2,1,1,1,2,1,1,1,1,1,1,1,1,1,1,  1,2,1,1,1,2,1,1,1,1,1,1,1,1,1,1,
};
// Machine cycles per opcode.
constexpr std::array<uint8_t, 256> kCycles = {
    1,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,  2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,
    2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,  2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,
    2,2,1,2,1,1,1,1,1,1,1,1,1,1,1,1,  2,2,1,2,1,1,1,1,1,1,1,1,1,1,1,1,
    2,2,1,2,1,1,1,1,1,1,1,1,1,1,1,1,  2,2,2,2,1,2,1,1,1,1,1,1,1,1,1,1,
    2,2,2,2,4,2,2,2,2,2,2,2,2,2,2,2,  2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,
    2,2,1,2,4,1,2,2,2,2,2,2,2,2,2,2,  2,2,1,1,2,2,2,2,2,2,2,2,2,2,2,2,
    2,2,1,1,1,1,1,1,1,1,1,1,1,1,1,1,  2,2,1,1,1,2,1,1,2,2,2,2,2,2,2,2,
    2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,  2,2,2,2,1,1,1,1,1,1,1,1,1,1,1,1,
};
// clang-format on

void Nop(Mcs51Core&, uint8_t) {}

// Columns 0-3 differ row by row; columns 4-F follow the grid of each row.
Handler LeftColumnHandler(uint8_t opcode) {
  switch (opcode) {
    case 0x00:
      return Nop;  // clang-format off
    case 0x02: return LongJump;
    case 0x12: return LongCall;
    // 0x32 is RETI, and it shares RET's handler.
    case 0x22: case 0x32: return Return;
    case 0x03: case 0x13: case 0x23: case 0x33: return AccumulatorOperation;
    case 0x10: case 0x20: case 0x30: return JumpOnBit;
    case 0x40: case 0x50: return JumpOnCarry;
    case 0x60: case 0x70: return JumpOnAccumulator;
    // Columns 2 and 3 of rows 4-6 are ORL, ANL and XRL to a direct address; LogicToDirect tells A
    // from #data by the column.
    case 0x42: case 0x43: case 0x52: case 0x53: case 0x62: case 0x63: return LogicToDirect;
    case 0x72: case 0x82: case 0xA0: case 0xB0: return CarryLogic;
    case 0x73: return JumpIndirect;
    case 0x80: return ShortJump;
    case 0x83: case 0x93: return MoveCode;
    case 0x90: return MoveDptrImmediate;
    case 0x92: return MoveCarryToBit;
    case 0xA2: return MoveBitToCarry;
    case 0xA3: return IncrementDptr;
    case 0xB2: case 0xB3: case 0xC2: case 0xC3: case 0xD2: case 0xD3: return ChangeBit;
    case 0xC0: return PushDirect;
    case 0xD0: return PopDirect;
    // Every column 0, 2 or 3 opcode not listed above lands here. A new opcode in these columns
    // needs its own case, or it will run as MoveExternal.
    default: return MoveExternal;  // 0xE0, 0xE2, 0xE3, 0xF0, 0xF2, 0xF3
  }  // clang-format on
}

Handler SpecialGridHandler(uint8_t opcode) {
  switch (opcode) {
    // DIV sits in row 8, whose other entries are MoveToDirect.
    case 0x84:
      return Divide;
    case 0xA4:
      return Multiply;
    case 0xD4:
      return DecimalAdjust;
    case 0xD6:
    case 0xD7:
      // XCHD A,@Ri.
      return ExchangeDigit;
    case 0xD5:
      return DecrementAndJump;
    default:  // 0xC4, 0xE4, 0xF4
      return AccumulatorOperation;
  }
}

Handler GridHandler(uint8_t opcode) {
  constexpr std::array<Handler, 16> kRows = {
      Increment,          Decrement,          Add,           AddWithCarry,     LogicToAccumulator,
      LogicToAccumulator, LogicToAccumulator, MoveImmediate, MoveToDirect,     SubtractWithBorrow,
      MoveFromDirect,     CompareAndJump,     Exchange,      DecrementAndJump, MoveToAccumulator,
      MoveFromAccumulator};
  // These opcodes sit inside a row but are not that row's family, for example 0x84, 0xA4 and 0xC4.
  // 0xD5 maps to the same handler as its row either way.
  switch (opcode) {
    case 0x84:
    case 0xA4:
    case 0xC4:
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7:
    case 0xE4:
    case 0xF4:
      return SpecialGridHandler(opcode);
    // Without this case, 0xA5 would take row A's MoveFromDirect.
    case kUndefinedOpcode:
      return Nop;
    default:
      break;
  }
  // Example: 0x2F (ADD A,R7) has row 2, so it maps to Add.
  return kRows[opcode >> 4];
}

Handler MakeHandler(uint8_t opcode) {
  // Column 1 holds AJMP or ACALL in every row, with the three high bits of the target carried in
  // the opcode.
  if ((opcode & 0x0F) == 1) return AbsoluteJumpOrCall;
  if ((opcode & 0x0F) < 4) return LeftColumnHandler(opcode);
  return GridHandler(opcode);
}

std::array<Handler, 256> MakeHandlers() {
  std::array<Handler, 256> handlers{};
  for (unsigned opcode = 0; opcode < 256; ++opcode)
    handlers[opcode] = MakeHandler(static_cast<uint8_t>(opcode));
  return handlers;
}

// The table is filled once. Because the index is a uint8_t, every lookup falls within the table's
// 256 entries.
const std::array<Handler, 256> kHandlers = MakeHandlers();

}  // namespace

Handler InstructionHandler(uint8_t opcode) {
  return kHandlers[opcode];
}
uint8_t OpcodeLength(uint8_t opcode) {
  return kLengths[opcode];
}
uint8_t OpcodeCycles(uint8_t opcode) {
  return kCycles[opcode];
}

}  // namespace nvkit::sim::mcs51
