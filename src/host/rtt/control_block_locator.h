// Where the RTT control block lies: at the ELF symbol `_SEGGER_RTT` when a program file is
// given, otherwise found by scanning a RAM range for its ID.
#pragma once

#include <cstdint>
#include <optional>

#include "target/memory_port.h"

namespace nvkit::host::rtt {

// The simulated chip's RAM. The range must lie in RAM: a failed read of a running target ends the
// driver's session.
struct ScanRange {
  uint32_t start = 0x20000000;
  uint32_t size = 0x4000;
};

// The first ID in the range, read in chunks; nothing when no ID was found or a read failed.
std::optional<uint32_t> ScanForControlBlock(MemoryPort& memory, const ScanRange& range);

}  // namespace nvkit::host::rtt
