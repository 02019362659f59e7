/*
 * Both directions share the offset constants below, so the status image and the block write line
 * up byte for byte: PC big-endian at 0, the special bytes at 2, DPTR at 6, the extra bytes at 8
 * and the registers at 16. Reading zero-fills the span first, and that fill is what leaves
 * register bytes 8-15 at zero.
 */
#include "sim/probe51/register_image51.h"

#include <algorithm>

namespace nvkit::sim::probe51 {

using namespace mcs51;

namespace {
constexpr uint8_t kSpecialBytes[] = {kSP, kPSW, kB, kACC};
constexpr uint8_t kExtraBytes[] = {kP0, kP1, kP2, kP3, kIE, kIP, kTCON, kSCON};
constexpr size_t kSpecialAt = 2;
constexpr size_t kDptrAt = 6;
constexpr size_t kExtraAt = 8;
constexpr size_t kRegistersAt = 16;
}  // namespace

void ReadRegisterImage(const Mcs51Core& core, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  out[0] = static_cast<uint8_t>(core.pc >> 8);
  out[1] = static_cast<uint8_t>(core.pc);
  for (size_t i = 0; i < 4; ++i) out[kSpecialAt + i] = core.ReadDirect(kSpecialBytes[i]);
  out[kDptrAt] = core.ReadDirect(kDPL);
  out[kDptrAt + 1] = core.ReadDirect(kDPH);
  for (size_t i = 0; i < 8; ++i) out[kExtraAt + i] = core.ReadDirect(kExtraBytes[i]);
  for (uint8_t n = 0; n < 8; ++n) out[kRegistersAt + n] = core.R(n);
}

// PSW goes in before R0-R7, so they land in the bank the new PSW selects.
bool WriteRegisterBlock(Mcs51Core& core, std::span<const uint8_t> block) {
  // Example: a 2-byte block moves only the PC. A 31-byte block also sets SP, PSW, B, ACC, DPTR and
  // R0-R7, and never touches the extra bytes.
  if (block.size() != kPcOnlyBlockSize && block.size() != kRegisterBlockSize) return false;
  core.pc = static_cast<uint16_t>(block[0] << 8 | block[1]);
  if (block.size() == kPcOnlyBlockSize) return true;
  for (size_t i = 0; i < 4; ++i) core.WriteDirect(kSpecialBytes[i], block[kSpecialAt + i]);
  core.WriteDirect(kDPL, block[kDptrAt]);
  core.WriteDirect(kDPH, block[kDptrAt + 1]);
  for (uint8_t n = 0; n < 8; ++n) core.idata[core.RegisterAddress(n)] = block[kRegistersAt + n];
  return true;
}

}  // namespace nvkit::sim::probe51
