// An exact 8051 instruction-set core: 256 bytes of data/idata, the SFR space, 64 KiB code and
// 64 KiB xdata. The timer, serial and port SFRs are plain registers: no peripheral runs, no
// interrupt is taken. Not thread-safe; Mcs51Target adds run control around it.
#pragma once

#include <array>
#include <cstdint>

#include "sim/mcs51/sfr.h"

namespace nvkit::sim::mcs51 {

inline constexpr uint32_t kCodeSpaceSize = 0x10000;
inline constexpr uint32_t kXdataSpaceSize = 0x10000;

class Mcs51Core {
 public:
  Mcs51Core();

  // The power-on SFR values and PC 0; data, code and xdata keep their contents, as on a reset.
  void Reset();
  // Executes one instruction; returns its machine cycles (12 oscillator periods each).
  uint8_t Step();

  uint16_t pc = 0;
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  std::array<uint8_t, 256> idata{};  // data 0x00-0x7F and idata 0x80-0xFF
  std::array<uint8_t, 128> sfr{};    // SFR 0x80-0xFF; PSW.P is derived from A on read
  std::array<uint8_t, kCodeSpaceSize> code{};
  std::array<uint8_t, kXdataSpaceSize> xdata{};

  // Direct addressing: data below 0x80, SFRs above.
  uint8_t ReadDirect(uint8_t address) const;
  void WriteDirect(uint8_t address, uint8_t value);
  // Bit addressing: bits 0x00-0x7F in data 0x20-0x2F, the rest in the SFRs at multiples of 8.
  bool ReadBit(uint8_t bit) const;
  void WriteBit(uint8_t bit, bool value);

  uint8_t A() const { return sfr[kACC - 0x80]; }
  void SetA(uint8_t value) { sfr[kACC - 0x80] = value; }
  uint8_t B() const { return sfr[kB - 0x80]; }
  void SetB(uint8_t value) { sfr[kB - 0x80] = value; }
  uint8_t Sp() const { return sfr[kSP - 0x80]; }
  void SetSp(uint8_t value) { sfr[kSP - 0x80] = value; }
  uint16_t Dptr() const;
  void SetDptr(uint16_t value);
  // PSW with the parity bit as the hardware shows it.
  uint8_t Psw() const;
  void SetPsw(uint8_t value) { sfr[kPSW - 0x80] = value; }
  bool Flag(PswBit bit) const { return (sfr[kPSW - 0x80] & bit) != 0; }
  void SetFlag(PswBit bit, bool on);
  // Address in data memory of Rn in the selected bank.
  uint8_t RegisterAddress(uint8_t n) const { return static_cast<uint8_t>((Psw() & kPswRS) + n); }
  uint8_t R(uint8_t n) const { return idata[RegisterAddress(n)]; }

  // Instruction-stream fetch for the instruction handlers.
  uint8_t FetchByte() { return code[pc++]; }
  uint16_t FetchWord();
  // Stack operations on idata through SP.
  void Push(uint8_t value);
  uint8_t Pop();
};

}  // namespace nvkit::sim::mcs51
