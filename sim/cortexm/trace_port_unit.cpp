/*
 * Maps TPIU register offsets onto four stored settings and fixed read-only values; writes to the
 * four settable registers are kept as given, writes elsewhere are dropped, and unknown offsets
 * read as identification words or 0.
 */
#include "trace_port_unit.h"

#include "coresight_identity.h"

namespace nvkit::sim {

using namespace armv6m::tpiu;

uint32_t TracePortUnit::ReadRegister(uint32_t offset) const {
  switch (offset) {
    case kSspsr:
      return kSupportedSizes;
    case kCspsr:
      return portSize_;
    case kAcpr:
      return prescaler_;
    case kSppr:
      return protocol_;
    case kFfsr:
      return kFfsrFtNonStop;
    case kFfcr:
      return formatterControl_;
    default:
      return ReadIdentificationWord(kTpiuIdentity, offset).value_or(0);
  }
}

void TracePortUnit::WriteRegister(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kCspsr:
      // Stored unchecked, even a size outside the supported set.
      portSize_ = value;
      break;
    case kAcpr:
      prescaler_ = value;
      break;
    case kSppr:
      protocol_ = value;
      break;
    case kFfcr:
      formatterControl_ = value;
      break;
    default:
      break;
  }
}

}  // namespace nvkit::sim
