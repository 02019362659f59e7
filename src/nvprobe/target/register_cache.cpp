/*
 * Keeps the register cache filled on demand and writes registers through the port table.
 * FillRegisters asks the port only for registers not yet valid, widened by FetchedMask to whole
 * adapter reads. WriteRegisters writes, copies the given blocks into the cache, then drops all
 * validity. After each successful transfer, the IDE's PC variable and Thumb flag are updated from
 * the cached core registers. A failed transfer records the status and sets the fatal flag.
 */
#include "target/register_cache.h"

#include "target/port_operations.h"
#include "target/target_host.h"

namespace nvkit::nvprobe {
namespace {

// The Thumb state bit of the Cortex-M xPSR.
constexpr uint32_t kXpsrThumb = 1u << 24;

// The IDE's program-counter variable and the Thumb mirror follow every register transfer.
void PublishPcAndThumb(TargetHost& driver) {
  const RgARMCM& core = driver.Registers().core;
  if (uint32_t* pc = driver.PcVariable(); pc != nullptr) *pc = core.r[15];
  if (AgDebugState* state = driver.DebugState(); state != nullptr) {
    if ((core.xpsr & kXpsrThumb) != 0) {
      state->flags |= AG_STATE_THUMB;
    } else {
      state->flags &= ~static_cast<uint32_t>(AG_STATE_THUMB);
    }
  }
}

uint32_t Fail(TargetHost& driver, uint32_t status) {
  driver.RecordError(status);
  driver.SetFatal();
  return status;
}

}  // namespace

// FPU bits pass through unchanged. PC alone (bit 15) is outside the low check, so it fetches the
// high read, bits 15-20. R0 with PC fetches only bits 0-15, because the low read already carries
// PC and clears bit 15 from the high check.
uint64_t FetchedMask(uint64_t mask) {
  uint64_t fetched = mask & ~kMaskAllCore;
  if ((mask & kMaskLowWords & ~kMaskPcXpsr) != 0) fetched |= kMaskLowWords;
  if ((mask & kMaskHighWords & ~fetched) != 0) fetched |= kMaskHighWords;
  return fetched;
}

uint32_t FillRegisters(TargetHost& driver, uint64_t mask) {
  RegisterCache& cache = driver.Registers();
  if ((cache.valid & mask) == mask) return 0;
  // Only registers still invalid are requested.
  const uint64_t fetched = FetchedMask(mask & ~cache.valid);
  const int status = driver.Ports().readRegisters(driver, &cache.core, &cache.fpu, fetched);
  if (status != 0) return Fail(driver, static_cast<uint32_t>(status));
  PublishPcAndThumb(driver);
  // The valid mask can grow beyond `mask`, since whole reads come back.
  cache.valid |= fetched;
  return 0;
}

uint32_t WriteRegisters(TargetHost& driver, const RgARMCM* core, const RgARMFPU* fpu,
                        uint64_t mask) {
  RegisterCache& cache = driver.Registers();
  // A null block is replaced by the cached one, so the port always gets two pointers and `mask`
  // selects what is written.
  const int status = driver.Ports().writeRegisters(driver, core != nullptr ? core : &cache.core,
                                                   fpu != nullptr ? fpu : &cache.fpu, mask);
  if (status != 0) return Fail(driver, static_cast<uint32_t>(status));
  if (core != nullptr) cache.core = *core;
  if (fpu != nullptr) cache.fpu = *fpu;
  PublishPcAndThumb(driver);
  // Cleared even for registers just written, so the next FillRegisters reads the target's values
  // again.
  cache.Invalidate();
  return 0;
}

}  // namespace nvkit::nvprobe
