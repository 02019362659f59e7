// The 8051 state two simulators are compared on, taken from our core or from s51.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/mcs51/mcs51_core.h"

namespace nvkit::test {

struct MachineState {
  uint16_t pc = 0;
  std::array<uint8_t, 256> idata{};
  std::array<uint8_t, 128> sfr{};  // 0x80-0xFF, PSW with its parity bit
  // Chosen 16-byte lines of xdata, by start address: dumping all of it from s51 is slow.
  std::map<uint16_t, std::array<uint8_t, 16>> xdata;
};

MachineState CaptureState(const sim::mcs51::Mcs51Core& core,
                          const std::vector<uint16_t>& xdataLines);
// Start addresses of the 16-byte xdata lines that differ from zero (what a run wrote).
std::vector<uint16_t> WrittenXdataLines(const sim::mcs51::Mcs51Core& core);

// Every difference, one per line ("PC 0x0012 != 0x0014", "idata[0x30] 0x01 != 0x02", ...);
// empty when the states agree. `ours` is named first.
std::string DescribeDifferences(const MachineState& ours, const MachineState& theirs);

}  // namespace nvkit::test
