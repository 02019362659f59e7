/*
 * The 8051 core's memory model and its fetch-execute step. Step fetches the opcode at PC, runs it
 * through the instruction-set table, then adds that opcode's machine cycles to the counters.
 * Direct, bit and register addressing all resolve into the idata and sfr arrays, with SFR address
 * 0x80 at sfr index 0. The PSW parity bit is worked out from A on each read rather than stored.
 */
#include "sim/mcs51/mcs51_core.h"

#include <bit>

#include "sim/mcs51/instruction_set.h"

namespace nvkit::sim::mcs51 {

namespace {

// The address must be 0x80 or above; a lower value would wrap to an index past the array.
uint8_t SfrIndex(uint8_t address) {
  return static_cast<uint8_t>(address - 0x80);
}

// Byte address and mask of a bit address.
uint8_t BitByte(uint8_t bit) {
  // Bits below 0x80 live in data 0x20-0x2F, for example bit 0x0B is byte 0x21, mask 0x08. Higher
  // bits live in the SFR at the bit address with its low three bits cleared, for example bit 0xD7
  // is PSW (0xD0), mask 0x80.
  return bit < 0x80 ? static_cast<uint8_t>(0x20 + bit / 8) : static_cast<uint8_t>(bit & 0xF8);
}
uint8_t BitMask(uint8_t bit) {
  return static_cast<uint8_t>(1u << (bit & 7));
}

}  // namespace

// Code memory starts erased, as flash does.
Mcs51Core::Mcs51Core() {
  code.fill(0xFF);
  Reset();
}

void Mcs51Core::Reset() {
  sfr.fill(0);
  // Ports reset to all ones, and SP to 0x07, so the first push lands at 0x08.
  for (uint8_t port : {kP0, kP1, kP2, kP3}) sfr[SfrIndex(port)] = 0xFF;
  SetSp(0x07);
  pc = 0;
}

uint8_t Mcs51Core::Step() {
  const uint8_t opcode = FetchByte();
  // The handler runs before the cycles are added, so the counters reflect only completed
  // instructions.
  InstructionHandler(opcode)(*this, opcode);
  const uint8_t machineCycles = OpcodeCycles(opcode);
  cycles += machineCycles;
  ++instructions;
  return machineCycles;
}

uint8_t Mcs51Core::ReadDirect(uint8_t address) const {
  if (address < 0x80) return idata[address];
  // Direct reads of PSW get the derived parity. WriteDirect stores PSW raw, and a parity bit
  // written that way is replaced on the next read.
  if (address == kPSW) return Psw();
  return sfr[SfrIndex(address)];
}

void Mcs51Core::WriteDirect(uint8_t address, uint8_t value) {
  if (address < 0x80) {
    idata[address] = value;
  } else {
    sfr[SfrIndex(address)] = value;
  }
}

bool Mcs51Core::ReadBit(uint8_t bit) const {
  return (ReadDirect(BitByte(bit)) & BitMask(bit)) != 0;
}

void Mcs51Core::WriteBit(uint8_t bit, bool value) {
  const uint8_t address = BitByte(bit);
  const uint8_t old = ReadDirect(address);
  // This is a read-modify-write through ReadDirect, so changing one PSW bit also stores the
  // current parity.
  WriteDirect(address, static_cast<uint8_t>(value ? old | BitMask(bit) : old & ~BitMask(bit)));
}

uint16_t Mcs51Core::Dptr() const {
  return static_cast<uint16_t>(sfr[SfrIndex(kDPH)] << 8 | sfr[SfrIndex(kDPL)]);
}

void Mcs51Core::SetDptr(uint16_t value) {
  sfr[SfrIndex(kDPH)] = static_cast<uint8_t>(value >> 8);
  sfr[SfrIndex(kDPL)] = static_cast<uint8_t>(value);
}

uint8_t Mcs51Core::Psw() const {
  const uint8_t parity = static_cast<uint8_t>(std::popcount(A()) & 1);
  return static_cast<uint8_t>((sfr[SfrIndex(kPSW)] & ~kPswP) | parity);
}

void Mcs51Core::SetFlag(PswBit bit, bool on) {
  uint8_t& psw = sfr[SfrIndex(kPSW)];
  psw = static_cast<uint8_t>(on ? psw | bit : psw & ~bit);
}

uint16_t Mcs51Core::FetchWord() {
  // The high byte comes first, as in the 16-bit operands of LJMP and LCALL.
  const uint8_t high = FetchByte();
  return static_cast<uint16_t>(high << 8 | FetchByte());
}

void Mcs51Core::Push(uint8_t value) {
  // SP is incremented before the write, and 0xFF wraps to 0x00.
  const uint8_t sp = static_cast<uint8_t>(Sp() + 1);
  SetSp(sp);
  idata[sp] = value;
}

uint8_t Mcs51Core::Pop() {
  const uint8_t sp = Sp();
  // The byte is read at the old SP, then SP decrements, mirroring Push.
  SetSp(static_cast<uint8_t>(sp - 1));
  return idata[sp];
}

}  // namespace nvkit::sim::mcs51
