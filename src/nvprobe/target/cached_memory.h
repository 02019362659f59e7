// Target memory through the memory image: reads answered from it where the cache options and the
// target's state allow, writes stored in it, both cut into chunks of at most 1,024 bytes for the
// port's read- and write-memory operations.
#pragma once

#include <cstdint>

namespace nvkit::nvprobe {

class TargetHost;

// Largest chunk handed to the port's memory operations in one call.
inline constexpr uint32_t kMemoryChunk = 1024;

// The access flags of one AG_MemAcc call.
struct MemoryCall {
  bool codeAccess = false;  // code reads and downloads
  bool error = false;       // a transfer failed or verify found a difference
  uint32_t errorAddress = 0;
};

// True while the target executes (run control's flag or the adapter's running word).
bool TargetRunning(TargetHost& driver);

// False when no address of the range may be answered from the image: the uncached window of the
// settings record and everything from 0xE0000000 up.
bool Cacheable(TargetHost& driver, uint32_t address);

// Read with cache (types 1 and 4). False after a port failure, whose status is the pending error
// and whose address is `call.errorAddress`.
bool ReadWithCache(TargetHost& driver, MemoryCall& call, uint32_t address, uint8_t* data,
                   uint32_t count);
// Write (type 2, and the write step of downloads); failures as for reads.
bool WriteWithCache(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* data,
                    uint32_t count);

// Records a failed transfer in `call` and the port's status as the pending error; false.
bool TransferFailed(TargetHost& driver, MemoryCall& call, uint32_t address, int status);

}  // namespace nvkit::nvprobe
