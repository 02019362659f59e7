#include "target/register_cache.h"

#include "frame/driver.h"

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kXpsrThumb = 1u << 24;

// The IDE's program-counter variable and the Thumb mirror follow every register transfer.
void PublishPcAndThumb(Driver& driver) {
  const RgARMCM& core = driver.Registers().core;
  SessionState& session = driver.Session();
  if (session.pcVariable != nullptr) *session.pcVariable = core.r[15];
  if (session.debugState != nullptr) {
    if ((core.xpsr & kXpsrThumb) != 0) {
      session.debugState->flags |= AG_STATE_THUMB;
    } else {
      session.debugState->flags &= ~static_cast<uint32_t>(AG_STATE_THUMB);
    }
  }
}

uint32_t Fail(Driver& driver, uint32_t status) {
  driver.RecordError(status);
  driver.SetFatal();
  return status;
}

}  // namespace

uint32_t FillRegisters(Driver& driver, uint64_t mask) {
  RegisterCache& cache = driver.Registers();
  if ((cache.valid & mask) == mask) return 0;
  const int status = driver.Ports().readRegisters(driver, &cache.core, &cache.fpu, mask);
  if (status != 0) return Fail(driver, static_cast<uint32_t>(status));
  PublishPcAndThumb(driver);
  cache.valid |= mask;
  return 0;
}

uint32_t WriteRegisters(Driver& driver, const RgARMCM* core, const RgARMFPU* fpu, uint64_t mask) {
  RegisterCache& cache = driver.Registers();
  const int status = driver.Ports().writeRegisters(driver, core != nullptr ? core : &cache.core,
                                                   fpu != nullptr ? fpu : &cache.fpu, mask);
  if (status != 0) return Fail(driver, static_cast<uint32_t>(status));
  if (core != nullptr) cache.core = *core;
  if (fpu != nullptr) cache.fpu = *fpu;
  PublishPcAndThumb(driver);
  cache.Invalidate();
  return 0;
}

}  // namespace nvkit::nvprobe
