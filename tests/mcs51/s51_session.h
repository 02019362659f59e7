// Runs the independent s51 simulator (Debian package sdcc-ucsim) on a program and takes the
// machine state at chosen instruction counts, for comparison with our core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/mcs51/machine_state.h"

namespace nvkit::test {

struct S51Run {
  std::filesystem::path hexFile;  // loaded into code memory; may be empty
  uint16_t codeAddress = 0;       // `code` is placed here after the file
  std::vector<uint8_t> code;
  std::array<uint8_t, 256> idata{};  // data/idata before the first instruction
  // Instruction counts (ascending) at which the state is taken; the last one also takes these
  // lines of xdata.
  std::vector<uint32_t> checkpoints;
  std::vector<uint16_t> xdataLines;
};

// The states at the checkpoints, or nothing with `error` saying what went wrong.
std::optional<std::vector<MachineState>> RunS51(const S51Run& run, std::string& error);

// Our core with the run's code and data in place, before its first instruction; null with
// `error` set when the HEX file cannot be read.
std::unique_ptr<sim::mcs51::Mcs51Core> PrepareCore(const S51Run& run, std::string& error);

// The same run on our core; `xdataLines` is left as it is.
std::vector<MachineState> RunOurCore(const S51Run& run, std::string& error);
// What the run writes to xdata on our core, to be compared with s51 (WrittenXdataLines).
std::vector<uint16_t> XdataLinesWritten(const S51Run& run, std::string& error);

}  // namespace nvkit::test
