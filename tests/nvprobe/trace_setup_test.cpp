// The trace set-up's register values and the order of its writes.
#include "trace/trace_setup.h"

#include <gtest/gtest.h>

#include "options/driver_options.h"
#include "run/debug_units.h"

namespace nvkit::nvprobe {
namespace {

TEST(TraceSetupValues, DwtControlValue) {
  struct Case {
    const char* name;
    uint32_t traceFlags;
    uint8_t pcSamplePrescaler;
    uint32_t coreClock;
    uint32_t expected;
  };
  // Worked example for the defaults. Bit 0 and the 10 MHz bit 10 give 0x401. Prescaler 0x1F puts
  // 0xF into bits 1-4 (0x1E), and its bit 4 sets bit 9 (0x200). Flag 0x10 sets bit 16. The total
  // is 0x1061F.
  const Case cases[] = {
      // Bits 0, 1-4, 9, 10 and 16: cycle counter, prescaler, base 1024, slow clock, exceptions.
      {"defaults", 0x12, 0x1F, 10000000, 0x1061F},
      {"prescaler low bits only", 0x00, 0x0A, 10000000, 0x415},
      {"just below 64 MiHz", 0x00, 0x00, 0x3FFFFFF, 0x401},
      {"64 MiHz", 0x00, 0x00, 0x4000000, 0x801},
      {"just below 256 MiHz", 0x00, 0x00, 0xFFFFFFF, 0x801},
      {"256 MiHz", 0x00, 0x00, 0x10000000, 0xC01},
      {"PC sampling", 0x004, 0x00, 1, 0x1401},
      {"CPI counter", 0x020, 0x00, 1, 0x20401},
      {"exception overhead counter", 0x040, 0x00, 1, 0x40401},
      {"sleep counter", 0x080, 0x00, 1, 0x80401},
      {"load-store counter", 0x100, 0x00, 1, 0x100401},
      {"folded-instruction counter", 0x200, 0x00, 1, 0x200401},
      {"cycle events", 0x400, 0x00, 1, 0x400401},
      // Enable, timestamps, data-access sampling and bits above 10 leave DWT_CTRL alone.
      {"flags without a DWT enable", 0xF80B, 0x00, 1, 0x401},
      {"prescaler bits above 4 ignored", 0x00, 0xE0, 1, 0x401},
  };
  // The clock picks bits 10-11: below 0x4000000 gives 0x400, from there to below 0x10000000 gives
  // 0x800, and 0x10000000 gives 0xC00.
  for (const Case& c : cases) {
    EXPECT_EQ(DwtControlValue(c.traceFlags, c.pcSamplePrescaler, c.coreClock), c.expected)
        << c.name;
  }
}

// The prescaler is shifted left by 8 onto a fixed 0x1000D, so 2 gives 0x1020D.
TEST(TraceSetupValues, ItmTraceControlValue) {
  const std::pair<uint8_t, uint32_t> cases[] = {{0, 0x1000D}, {2, 0x1020D}, {3, 0x1030D}};
  for (const auto& [prescaler, expected] : cases) {
    EXPECT_EQ(ItmTraceControlValue(prescaler), expected) << int{prescaler};
  }
}

// The writes come in order: four TPIU registers, the ITM lock access key, the ITM control, enable
// and privilege registers, and DWT_CTRL last.
TEST(TraceSetupValues, WritesGoTpiuThenUnlockedItmThenDwt) {
  DriverOptions options;
  options.traceFlags = 0x1033;
  options.traceProtocol = 1;
  options.traceWidthCode = 2;
  options.swoPrescaler = 0xE123;
  options.timestampPrescaler = 1;
  options.itmEnable = 0x80000001;
  options.itmPrivilege = 0x3;
  DebugUnits units;
  units.dwtBase = 0xE0001000;
  units.itmBase = 0xE0000000;
  units.tpiuBase = 0xE0040000;
  // Only the low bits of swoPrescaler 0xE123 reach the TPIU, as 0x0123. Timestamp prescaler 1
  // gives ITM 0x1010D. DWT_CTRL 0x3061F is the defaults' 0x1061F plus 0x20000 from flag 0x20.
  const std::array<TraceRegisterWrite, kTraceSetupWriteCount> expected{{
      {0xE0040004, 2},
      {0xE0040010, 0x0123},
      {0xE00400F0, 1},
      {0xE0040304, 2},
      {0xE0000FB0, 0xC5ACCE55},
      {0xE0000E80, 0x1010D},
      {0xE0000E00, 0x80000001},
      {0xE0000E40, 0x3},
      {0xE0001000, 0x3061F},
  }};
  const auto writes = TraceSetupWrites(options, units);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(writes[i].address, expected[i].address) << i;
    EXPECT_EQ(writes[i].value, expected[i].value) << i;
  }
}

}  // namespace
}  // namespace nvkit::nvprobe
