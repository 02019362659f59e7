// Target memory as the host-side protocols (semihosting, RTT) reach it: through the driver in
// nvdebug, through plain bytes in tests. Calls come from one thread at a time.
#pragma once

#include <cstdint>
#include <span>

namespace nvkit::host {

class MemoryPort {
 public:
  virtual ~MemoryPort() = default;
  // False when the target refused the access.
  virtual bool Read(uint32_t address, std::span<uint8_t> out) = 0;
  virtual bool Write(uint32_t address, std::span<const uint8_t> bytes) = 0;
};

}  // namespace nvkit::host
