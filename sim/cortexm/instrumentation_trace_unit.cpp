/*
 * Decodes ITM register offsets. Reads return the stored trace registers, a ready stimulus status
 * or the CoreSight identity words. Writes other than the lock access register take effect only
 * after the unlock key.
 */
#include "instrumentation_trace_unit.h"

#include "coresight_identity.h"
#include "debug_registers.h"

namespace nvkit::sim {

using namespace armv6m::itm;

namespace {

bool IsStimulusPort(uint32_t offset) {
  // True for word-aligned offsets 0x00 to 0x7C, which are the 32 stimulus ports.
  return offset < kStim0 + 4 * kStimCount && offset % 4 == 0;
}

}  // namespace

uint32_t InstrumentationTraceUnit::ReadRegister(uint32_t offset) const {
  switch (offset) {
    case kTer:
      return traceEnable_;
    case kTpr:
      return tracePrivilege_;
    case kTcr:
      return traceControl_;
    case kLsr:
      return kLsrImplemented | (locked_ ? kLsrLocked : 0);
    default:
      break;
  }
  if (IsStimulusPort(offset)) {
    return kStimFifoReady;
  }
  return ReadIdentificationWord(kItmIdentity, offset).value_or(0);
}

void InstrumentationTraceUnit::WriteRegister(uint32_t offset, uint32_t value) {
  if (offset == kLar) {
    locked_ = value != kLockKey;
    return;
  }
  if (locked_) {
    return;
  }
  switch (offset) {
    case kTer:
      traceEnable_ = value;
      break;
    case kTpr:
      tracePrivilege_ = value;
      break;
    case kTcr:
      // BUSY is stripped, so TCR never reads back busy.
      traceControl_ = value & ~kTcrBusy;
      break;
    default:
      break;
  }
}

}  // namespace nvkit::sim
