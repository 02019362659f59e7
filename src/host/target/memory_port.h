// Target memory as the host-side protocols (semihosting, RTT) reach it: through the driver in
// nvdebug, through plain bytes in tests. Calls come from one thread at a time.
#pragma once

#include <cstdint>
#include <span>

namespace nvkit::host {

// One access of a batch: a read into `bytes`, or a write of them.
struct MemoryStep {
  bool write = false;
  uint32_t address = 0;
  std::span<uint8_t> bytes;
};

class MemoryPort {
 public:
  virtual ~MemoryPort() = default;
  // False when the target refused the access.
  virtual bool Read(uint32_t address, std::span<uint8_t> out) = 0;
  virtual bool Write(uint32_t address, std::span<const uint8_t> bytes) = 0;
  // The accesses in this order; a port whose adapter allows it overlaps their exchanges. False
  // at the first refused one.
  virtual bool Steps(std::span<const MemoryStep> steps) {
    for (const MemoryStep& step : steps) {
      if (!(step.write ? Write(step.address, step.bytes) : Read(step.address, step.bytes))) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace nvkit::host
