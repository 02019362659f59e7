// A 64-byte command report and little-endian field access.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/little_endian.h"

namespace nvkit::nvprobe {

inline constexpr uint32_t kReportSize = 64;
using Report = std::array<uint8_t, kReportSize>;

using platform::GetU16;
using platform::GetU32;
using platform::PutU16;
using platform::PutU32;

// A zero-filled report carrying the command code.
inline Report CommandReport(uint16_t code) {
  Report report{};
  PutU16(report.data(), code);
  return report;
}

}  // namespace nvkit::nvprobe
