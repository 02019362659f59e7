// The boot firmware's state between reports: mode, session, the reply a feature read returns,
// the running erase or program step, and a programming transfer in progress.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/isp/isp_wire.h"

namespace nvkit::sim::isp {

using Clock = std::chrono::steady_clock;

// Program data reports that follow an accepted EnableProgram.
struct DataTransfer {
  uint32_t address = 0;  // byte address of the next block
  uint32_t blocksLeft = 0;
  std::array<uint8_t, kEchoBytes> echo{};  // of the EnableProgram request
  bool started = false;                    // a data block has come
  Clock::time_point lastReport;
};

struct ChipState {
  bool bootMode = false;  // power-on: the user's firmware runs and ignores ISP commands
  bool passwordAccepted = false;
  bool ispEntered = false;  // second generation: EnterISPMode seen
  uint8_t encryptionAlgorithm = 0;
  std::optional<DataTransfer> transfer;
  // What the next feature read returns (data bytes, without the report ID).
  std::vector<uint8_t> reply;
  // Until then the reply's status shows the busy pattern and new commands are refused busy.
  Clock::time_point busyUntil{};
  bool replyShowsBusy = false;
};

}  // namespace nvkit::sim::isp
