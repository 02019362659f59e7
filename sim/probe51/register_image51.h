// The CPU state as the status reply carries it (bytes 8-39) and as the register block write
// (Write SFR at 0x0100) sets it. The special bytes are S0 = SP, S1 = PSW, S2 = B, S3 = ACC; the
// eight extra bytes are P0, P1, P2, P3, IE, IP, TCON, SCON (read only: a block write leaves
// them); register bytes 0-7 are R0-R7 of the selected bank, 8-15 read 0 and are not written.
#pragma once

#include <cstdint>
#include <span>

#include "sim/mcs51/mcs51_core.h"

namespace nvkit::sim::probe51 {

constexpr size_t kRegisterImageSize = 32;  // status reply bytes 8-39
constexpr size_t kRegisterBlockSize = 31;  // the whole-block write
constexpr size_t kPcOnlyBlockSize = 2;

// `out` is 32 bytes: PC high, PC low, S0-S3, DPL, DPH, 8 extra bytes, 16 register bytes.
void ReadRegisterImage(const mcs51::Mcs51Core& core, std::span<uint8_t> out);
// `block` is the PC alone (2 bytes) or the whole block (31 bytes: the image without register
// byte 15). False for any other length.
bool WriteRegisterBlock(mcs51::Mcs51Core& core, std::span<const uint8_t> block);

}  // namespace nvkit::sim::probe51
