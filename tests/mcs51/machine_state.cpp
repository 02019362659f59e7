/*
 * Builds MachineState snapshots of our 8051 core and reports how two snapshots differ, one
 * difference per line. CaptureState copies PC, idata, the 128 SFR bytes and only the 16-byte xdata
 * lines it is asked for. WrittenXdataLines chooses those lines as the 16-byte blocks that hold a
 * nonzero byte, so the caller can ask s51 for exactly the same lines. DescribeDifferences then
 * compares PC, idata, SFRs and xdata in turn, with PSW's parity bit masked out.
 */
#include "tests/mcs51/machine_state.h"

#include <fmt/format.h>

#include <algorithm>

namespace nvkit::test {

MachineState CaptureState(const sim::mcs51::Mcs51Core& core,
                          const std::vector<uint16_t>& xdataLines) {
  MachineState state;
  state.pc = core.pc;
  state.idata = core.idata;
  // Each SFR goes through ReadDirect and lands at index address - 0x80, so 0x80 fills sfr[0] and
  // 0xFF fills sfr[127].
  for (unsigned address = 0x80; address <= 0xFF; ++address)
    state.sfr[address - 0x80] = core.ReadDirect(static_cast<uint8_t>(address));
  for (uint16_t line : xdataLines)
    std::copy_n(core.xdata.begin() + line, 16, state.xdata[line].begin());
  return state;
}

std::vector<uint16_t> WrittenXdataLines(const sim::mcs51::Mcs51Core& core) {
  std::vector<uint16_t> lines;
  for (uint32_t line = 0; line < sim::mcs51::kXdataSpaceSize; line += 16) {
    const auto begin = core.xdata.begin() + line;
    // A line counts as written only if some byte is nonzero, so a run that stores only zeros
    // leaves no line; s51's script fills xram with 0 before the run to match.
    if (std::any_of(begin, begin + 16, [](uint8_t byte) { return byte != 0; }))
      lines.push_back(static_cast<uint16_t>(line));
  }
  return lines;
}

namespace {

void CompareBytes(std::string& out, std::string_view space, unsigned base, const uint8_t* ours,
                  const uint8_t* theirs, size_t count) {
  // Every differing byte is reported, not just the first, each labelled with its space and address
  // base + i.
  for (size_t i = 0; i < count; ++i)
    if (ours[i] != theirs[i])
      out +=
          fmt::format("{}[0x{:02X}] 0x{:02X} != 0x{:02X}\n", space, base + i, ours[i], theirs[i]);
}

}  // namespace

std::string DescribeDifferences(const MachineState& ours, const MachineState& theirs) {
  std::string out;
  if (ours.pc != theirs.pc) out += fmt::format("PC 0x{:04X} != 0x{:04X}\n", ours.pc, theirs.pc);
  CompareBytes(out, "idata", 0, ours.idata.data(), theirs.idata.data(), ours.idata.size());
  // s51 keeps a parity bit written to PSW until A next changes; the 8051 derives P from A at
  // all times (the ParityBitFollowsAccumulator test shows both), so P is left out here.
  std::array<uint8_t, 128> theirSfr = theirs.sfr;
  constexpr size_t kPsw = sim::mcs51::kPSW - 0x80;
  // Our P bit is copied into s51's PSW so that only the other seven bits are compared; with ours
  // 0x01 and theirs 0x00, theirs becomes 0x01 and no line is reported.
  theirSfr[kPsw] = static_cast<uint8_t>((theirSfr[kPsw] & ~sim::mcs51::kPswP) |
                                        (ours.sfr[kPsw] & sim::mcs51::kPswP));
  CompareBytes(out, "sfr", 0x80, ours.sfr.data(), theirSfr.data(), ours.sfr.size());
  // Only lines captured in `ours` are walked, so a line that exists only in `theirs` is not
  // reported.
  for (const auto& [line, bytes] : ours.xdata) {
    const auto other = theirs.xdata.find(line);
    if (other == theirs.xdata.end()) {
      out += fmt::format("xdata line 0x{:04X} missing\n", line);
    } else {
      CompareBytes(out, "xdata", line, bytes.data(), other->second.data(), bytes.size());
    }
  }
  return out;
}

}  // namespace nvkit::test
