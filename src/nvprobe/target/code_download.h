// Download (AG_MemAcc type 3) and its verification. When the IDE's debug state says it knows the
// flash ranges (flag 0x10) and Download to Flash is off, the parts of the range inside the
// algorithm table's flash ranges are skipped: the flash download writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "target/cached_memory.h"

namespace nvkit::nvprobe {

struct DriverOptions;

// A part of a download range: [address, address + length).
struct DownloadPart {
  uint32_t address;
  uint32_t length;

  bool operator==(const DownloadPart&) const = default;
};

// The parts of [address, address + count) outside every flash range of the algorithm table
// (the first `algoCount` entries), in address order.
std::vector<DownloadPart> PartsOutsideFlash(const DriverOptions& options, uint32_t address,
                                            uint32_t count);

// Writes the download; then verifies it when Verify Code Download is on (except for a plain
// write, which is what a download is when the IDE does not know the flash ranges). A failed
// write of the parts outside flash sets the fatal flag.
bool Download(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* data,
              uint32_t count);

// Compares the target's memory with `expected` in chunks of at most 1,024 bytes through the
// port's verify-memory operation. The first difference shows the mismatch box; false then, or
// after a port failure (its status pending), with the address in `call`.
bool VerifyMemory(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* expected,
                  uint32_t count);

}  // namespace nvkit::nvprobe
