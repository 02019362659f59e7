// The adapter firmware's state between commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace nvkit::sim::probe {

// A three-step transfer between its start and end phases. A failed data phase leaves a sticky
// fault that the end phase reports, since data replies carry no status byte.
struct StepTransfer {
  bool active = false;
  bool fault = false;
  uint32_t address = 0;
};

// A combined write waiting for its continuation reports.
struct PendingWrite {
  uint32_t address = 0;
  uint32_t totalBytes = 0;
  std::vector<uint8_t> data;
  std::chrono::steady_clock::time_point lastReport;
};

struct ProbeState {
  bool connected = false;
  uint8_t swdClockCode = 0;
  StepTransfer read;
  StepTransfer write;
  std::optional<PendingWrite> pendingWrite;
  // A routine run under the host's time-out, waited for off the bus's thread.
  std::thread routineWatch;
};

}  // namespace nvkit::sim::probe
