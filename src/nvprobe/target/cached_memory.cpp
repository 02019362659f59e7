#include "target/cached_memory.h"

#include <algorithm>
#include <array>

#include "options/driver_options.h"
#include "target/memory_image.h"
#include "target/port_operations.h"
#include "target/target_host.h"

namespace nvkit::nvprobe {
namespace {

// Everything from here up (the system's peripherals and debug units) is never cached.
constexpr uint32_t kSystemSpaceStart = 0xE0000000;

bool Overlaps(uint64_t first, uint64_t last, uint64_t windowFirst, uint64_t windowLast) {
  return first <= windowLast && last >= windowFirst;
}

bool RangeCacheable(TargetHost& driver, uint32_t address, uint32_t count) {
  if (count == 0) return true;
  const DriverOptions& options = driver.Options();
  const uint64_t last = uint64_t{address} + count - 1;
  return !Overlaps(address, last, options.uncachedStart, options.uncachedEnd) &&
         last < kSystemSpaceStart;
}

// Code accesses need Cache Code; data accesses need Cache Memory and a halted target.
bool CacheServes(TargetHost& driver, const MemoryCall& call) {
  return call.codeAccess ? driver.Options().Has(kCacheCode)
                         : driver.Options().Has(kCacheMemory) && !TargetRunning(driver);
}

bool CacheLookup(TargetHost& driver, const MemoryCall& call, uint32_t address, uint8_t* out,
                 uint32_t count) {
  if (!CacheServes(driver, call)) return false;
  if (count == 0) return true;
  return RangeCacheable(driver, address, count) && driver.Memory().Lookup(address, out, count);
}

// While the target runs only code is stored (data may change under it).
void CacheStore(TargetHost& driver, const MemoryCall& call, uint32_t address, const uint8_t* data,
                uint32_t count) {
  if (TargetRunning(driver) && !call.codeAccess) return;
  driver.Memory().Store(address, data, count);
}

// Code reads of a halted target fetch the next 1,024 bytes into the image first. A prefetch is
// only a guess at what comes next: it is not made where the image never answers, and when it
// fails (it may run past the end of the memory) the read itself goes on and decides.
void Prefetch(TargetHost& driver, const MemoryCall& call, uint32_t address) {
  if (TargetRunning(driver) || !call.codeAccess || !driver.Options().Has(kCacheCode) ||
      address % 4 != 0 || !RangeCacheable(driver, address, kMemoryChunk)) {
    return;
  }
  std::array<uint8_t, kMemoryChunk> scratch{};
  uint32_t at = address;
  if (driver.Ports().readMemory(driver, &at, scratch.data(), kMemoryChunk) == 0) {
    CacheStore(driver, call, address, scratch.data(), kMemoryChunk);
  }
}

}  // namespace

bool TargetRunning(TargetHost& driver) {
  return driver.RunControlRunning() || driver.Link().RunningWord() == 1;
}

bool Cacheable(TargetHost& driver, uint32_t address) {
  return RangeCacheable(driver, address, 1);
}

bool TransferFailed(TargetHost& driver, MemoryCall& call, uint32_t address, int status) {
  call.error = true;
  call.errorAddress = address;
  driver.RecordError(static_cast<uint32_t>(status));
  return false;
}

bool ReadWithCache(TargetHost& driver, MemoryCall& call, uint32_t address, uint8_t* data,
                   uint32_t count) {
  call.error = false;
  if (count == 0 || CacheLookup(driver, call, address, data, count)) return true;
  Prefetch(driver, call, address);
  for (uint32_t done = 0; done < count;) {
    const uint32_t chunk = std::min(kMemoryChunk, count - done);
    const uint32_t chunkAddress = address + done;
    if (!CacheLookup(driver, call, chunkAddress, data + done, chunk)) {
      uint32_t at = chunkAddress;
      const int status = driver.Ports().readMemory(driver, &at, data + done, chunk);
      if (status != 0) return TransferFailed(driver, call, at, status);
      CacheStore(driver, call, chunkAddress, data + done, chunk);
    }
    done += chunk;
  }
  return true;
}

bool WriteWithCache(TargetHost& driver, MemoryCall& call, uint32_t address, const uint8_t* data,
                    uint32_t count) {
  for (uint32_t done = 0; done < count;) {
    const uint32_t chunk = std::min(kMemoryChunk, count - done);
    const uint32_t chunkAddress = address + done;
    // The image must not keep bytes the target may no longer hold: after a failed write, or a
    // data write while the target runs (which the image does not store).
    driver.Memory().Forget(chunkAddress, chunk);
    uint32_t at = chunkAddress;
    const int status = driver.Ports().writeMemory(driver, &at, data + done, chunk);
    if (status != 0) return TransferFailed(driver, call, at, status);
    CacheStore(driver, call, chunkAddress, data + done, chunk);
    done += chunk;
  }
  return true;
}

}  // namespace nvkit::nvprobe
