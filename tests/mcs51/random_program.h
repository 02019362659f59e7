// Seeded random 8051 instruction streams for differential tests. Every defined opcode can appear.
// Operands stay inside what both simulators model alike: direct addresses are data 0x00-0x7F or
// the core SFRs (SP, DPL, DPH, PSW, ACC, B), bits those of data 0x20-0x2F, PSW, ACC and B, so no
// timer, serial port or interrupt is ever started. Jumps and calls go forward to an instruction
// boundary; RET, RETI and JMP @A+DPTR are preceded by code that makes their target such a
// boundary; MOVC A,@A+DPTR is preceded by ANL DPH,#0x7F (s51 reads past 0xFFFF instead of
// wrapping). The block ends with LJMP 0, so the program runs round forever.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nvkit::test {

struct RandomProgram {
  std::vector<uint8_t> code;  // at address 0, at most 2 KiB (AJMP and ACALL stay in the page)
  std::array<uint8_t, 256> idata{};
};

// `leading` opcodes come first, each jumping (where it jumps) to the next boundary it can, so
// that all of them run on the first pass; AJMP/ACALL with a page other than 0 belong last.
RandomProgram MakeRandomProgram(uint32_t seed, unsigned instructions,
                                std::span<const uint8_t> leading = {});

}  // namespace nvkit::test
