// The trace units of the emulated core: the ITM and TPIU a target built with them lists in its ROM
// table, the ITM's lock, and the DWT event counters driven by the emulated execution.
#include <gtest/gtest.h>

#include <array>

#include "debug_registers.h"
#include "target_test_support.h"

namespace nvkit::test {
namespace {

using namespace sim::armv6m;

// Both addresses lie in SRAM, 4 KiB apart, so the snippet's load and store through R0 never touch
// the code.
constexpr uint32_t kSnippet = 0x20001000;
constexpr uint32_t kData = 0x20002000;

sim::CortexMConfig WithTraceUnits(bool traceUnits) {
  sim::CortexMConfig config;
  config.traceUnits = traceUnits;
  return config;
}

// Calls ReadMemory directly rather than ReadWord, so an absent unit's failed read gives false
// without recording a test failure.
bool Readable(sim::CortexMTarget& target, uint32_t address) {
  std::array<uint8_t, 4> bytes{};
  return target.ReadMemory(address, bytes);
}

TEST(TraceUnitsTest, RomTableListsItmAndTpiuOnlyWhenConfigured) {
  struct Unit {
    uint32_t base;
    uint32_t partNumber;
  };
  const Unit units[] = {{kItmBase, 0x001}, {kTpiuBase, 0x923}};
  for (const bool traceUnits : {false, true}) {
    SCOPED_TRACE(traceUnits ? "with trace units" : "without trace units");
    auto target = MakeTarget(WithTraceUnits(traceUnits));
    ASSERT_NE(target, nullptr);
    // ROM table entries are 4 bytes each and the trace entries start at the fourth one. Without
    // trace units, that word is the zero that ends the table.
    const uint32_t firstTraceEntry = kRomTableBase + 12;
    for (size_t i = 0; i < std::size(units); ++i) {
      const uint32_t entry = ReadWord(*target, firstTraceEntry + 4 * static_cast<uint32_t>(i));
      EXPECT_EQ(Readable(*target, units[i].base), traceUnits) << "bus fault when absent";
      if (!traceUnits) {
        EXPECT_EQ(entry, 0u) << "the table ends after the breakpoint unit";
        continue;
      }
      // Bit 0 marks the entry present and bit 1 marks the 32-bit format; both must be set before
      // the offset is used.
      ASSERT_EQ(entry & 3u, 3u) << "present, 32-bit format";
      // The upper 20 bits are an offset from the table base. For a unit below the table the offset
      // is negative, and the uint32 addition wraps to the right address.
      EXPECT_EQ(kRomTableBase + (entry & ~0xFFFu), units[i].base);
      const uint32_t base = units[i].base;
      // The 12-bit part number joins the byte at 0xFE0 with the low nibble at 0xFE4 as bits 8-11,
      // since << binds tighter than |. For example, reads of 0x23 and 0xB9 give 0x923.
      EXPECT_EQ(ReadWord(*target, base + 0xFE0) | (ReadWord(*target, base + 0xFE4) & 0xF) << 8,
                units[i].partNumber);
      EXPECT_EQ(ReadWord(*target, base + 0xFF4), 0x90u) << "CoreSight component class";
      EXPECT_EQ(ReadWord(*target, base + 0xFFC), 0xB1u);
    }
    if (traceUnits) {
      // The word after the two trace entries must be the zero terminator.
      EXPECT_EQ(ReadWord(*target, kRomTableBase + 20), 0u) << "end of table";
    }
  }
}

TEST(TraceUnitsTest, ItmTakesWritesOnlyWhileUnlocked) {
  auto target = MakeTarget(WithTraceUnits(true));
  ASSERT_NE(target, nullptr);
  const uint32_t registers[] = {kItmBase + itm::kTer, kItmBase + itm::kTpr, kItmBase + itm::kTcr};
  const uint32_t lsr = kItmBase + itm::kLsr;
  const uint32_t lar = kItmBase + itm::kLar;
  EXPECT_EQ(ReadWord(*target, lsr), itm::kLsrImplemented | itm::kLsrLocked);
  // While locked, writes are dropped, so all three registers still read their reset value 0.
  for (const uint32_t address : registers) WriteWord(*target, address, 0x1234);
  for (const uint32_t address : registers) EXPECT_EQ(ReadWord(*target, address), 0u);

  WriteWord(*target, lar, itm::kLockKey);
  EXPECT_EQ(ReadWord(*target, lsr), itm::kLsrImplemented);
  EXPECT_EQ(ReadWord(*target, lar), 0u) << "write-only";
  // Each register gets a different value (0x1020D, 0x1020E, 0x1020F), so a write landing in the
  // wrong register would show.
  uint32_t value = 0x0001020D;
  for (const uint32_t address : registers) WriteWord(*target, address, value++);
  value = 0x0001020D;
  for (const uint32_t address : registers) EXPECT_EQ(ReadWord(*target, address), value++);
  WriteWord(*target, kItmBase + itm::kTcr, 0xFFFFFFFF);
  // Writing all ones shows that every TCR bit except BUSY is writable and that BUSY reads 0 here.
  EXPECT_EQ(ReadWord(*target, kItmBase + itm::kTcr), ~itm::kTcrBusy) << "BUSY is read-only";
  // Stimulus port 31 sits 4*31 bytes past port 0 and reads as ready to accept data.
  EXPECT_EQ(ReadWord(*target, kItmBase + itm::kStim0 + 4 * 31), itm::kStimFifoReady);

  WriteWord(*target, lar, itm::kLockKey + 1);  // any other value locks again
  EXPECT_EQ(ReadWord(*target, lsr), itm::kLsrImplemented | itm::kLsrLocked);
  // After relocking, this write is ignored, so TER keeps the value written while unlocked.
  WriteWord(*target, kItmBase + itm::kTer, 0);
  EXPECT_EQ(ReadWord(*target, kItmBase + itm::kTer), 0x0001020Du);
}

TEST(TraceUnitsTest, TpiuKeepsItsSettingsAndFixedFields) {
  auto target = MakeTarget(WithTraceUnits(true));
  ASSERT_NE(target, nullptr);
  struct Register {
    uint32_t offset;
    uint32_t atReset;
    bool writable;
  };
  // SSPSR and FFSR are read-only and keep their reset values after the write; the other four take
  // 0xABCD.
  const Register registers[] = {
      {tpiu::kSspsr, 0xF, false}, {tpiu::kCspsr, 1, true},   {tpiu::kAcpr, 0, true},
      {tpiu::kSppr, 1, true},     {tpiu::kFfsr, 0x8, false}, {tpiu::kFfcr, 0x102, true},
  };
  for (const Register& r : registers) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(ReadWord(*target, kTpiuBase + r.offset), r.atReset);
    WriteWord(*target, kTpiuBase + r.offset, 0x0000ABCD);
    EXPECT_EQ(ReadWord(*target, kTpiuBase + r.offset), r.writable ? 0x0000ABCDu : r.atReset);
  }
}

// A snippet with two data transfers, a WFI, a WFE and a taken branch, each counter enabled on its
// own.
struct CounterCase {
  const char* name;
  uint32_t counterOffset;
  uint32_t preset;
  uint32_t expected;
};

void PrintTo(const CounterCase& c, std::ostream* os) {
  *os << c.name;
}

class EventCounterTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(EventCounterTest, CountsTheModelledEventsWhileEnabled) {
  const CounterCase& c = GetParam();
  auto target = MakeTarget();
  ASSERT_NE(target, nullptr);
  constexpr uint16_t kWfi = 0xBF30;
  constexpr uint16_t kWfe = 0xBF20;
  // The branch sits at offset 8. The target is 8 + 4 + 2*1 = 14, the BKPT, so the two NOPs at 10
  // and 12 never run.
  constexpr uint16_t kBranchOverTwo = 0xE001;  // b .+6: skips the two NOPs
  PlaceCodeAndSetPc(*target, kSnippet,
                    {thumb::kLdrR1FromR0, thumb::kStrR1ToR0, kWfi, kWfe, kBranchOverTwo,
                     thumb::kNop, thumb::kNop, thumb::kBkpt});
  // R0 points at the data word, so the LDR and STR each make one data transfer.
  ASSERT_TRUE(target->WriteCoreRegister(sim::kRegR0, kData));
  // DEMCR's DWT enable must be on for any counter to move; the next test checks the counters
  // without it.
  WriteWord(*target, kDemcr, demcr::kDwtEna);
  const uint32_t counters[] = {dwt::kCpicnt, dwt::kExccnt, dwt::kSleepcnt, dwt::kLsucnt,
                               dwt::kFoldcnt};
  // Every counter is preset to 0x40 so that a counter which moves while its enable bit is clear
  // stands out.
  for (const uint32_t offset : counters) WriteWord(*target, kDwtBase + offset, 0x40);
  WriteWord(*target, kDwtBase + c.counterOffset, c.preset);
  // Assumes the counters are consecutive words from CPICNT and that their enable bits are
  // consecutive from the CPI bit. For example, LSUCNT at CPICNT+12 gives index 3.
  const uint32_t index = (c.counterOffset - dwt::kCpicnt) / 4;
  // This write sets only this case's enable bit and clears the other four.
  WriteWord(*target, kDwtBase + dwt::kCtrl, 1u << (dwt::kCtrlCpiEvtEnaShift + index));

  ASSERT_TRUE(target->Resume());
  ASSERT_TRUE(target->WaitForHalt(kWaitLimit));
  // Reaching offset 14 shows that the branch was taken and the BKPT halted the core.
  ASSERT_EQ(CoreRegister(*target, sim::kRegPC), kSnippet + 14) << "halted on the BKPT";
  for (const uint32_t offset : counters) {
    EXPECT_EQ(ReadWord(*target, kDwtBase + offset), offset == c.counterOffset ? c.expected : 0x40)
        << "counter at 0x" << std::hex << offset;
  }
}

// The counters keep 8 bits. 0xFF plus the two transfers wraps to 0x01, and a preset of 0x1FD is
// stored as 0xFD, so two sleeps end at 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventCounterTest,
    ::testing::Values(
        // The first instruction after PC was set and the taken branch: 2 extra cycles each.
        CounterCase{"Cpi", dwt::kCpicnt, 0, 4},
        CounterCase{"ExceptionsNeverTaken", dwt::kExccnt, 0, 0},
        CounterCase{"SleepOnWfiAndWfe", dwt::kSleepcnt, 0, 2},
        CounterCase{"LoadAndStore", dwt::kLsucnt, 0, 2},
        CounterCase{"LoadStoreWrapsAt256", dwt::kLsucnt, 0xFF, 1},
        CounterCase{"NothingFolded", dwt::kFoldcnt, 0, 0},
        CounterCase{"WriteKeepsEightBits", dwt::kSleepcnt, 0x1FD, 0xFF}),
    CaseName<CounterCase>);

TEST(TraceUnitsTest, EventCountersStandStillWithoutDwtEna) {
  auto target = MakeTarget();
  ASSERT_NE(target, nullptr);
  PlaceCodeAndSetPc(*target, kSnippet, {thumb::kLdrR1FromR0, thumb::kStrR1ToR0, thumb::kBkpt});
  ASSERT_TRUE(target->WriteCoreRegister(sim::kRegR0, kData));
  // All five enable bits are set (0x1F), yet without DEMCR's DWT enable the counters keep their
  // reset value 0.
  WriteWord(*target, kDwtBase + dwt::kCtrl, 0x1Fu << dwt::kCtrlCpiEvtEnaShift);
  ASSERT_TRUE(target->Resume());
  ASSERT_TRUE(target->WaitForHalt(kWaitLimit));
  EXPECT_EQ(ReadWord(*target, kDwtBase + dwt::kLsucnt), 0u);
  EXPECT_EQ(ReadWord(*target, kDwtBase + dwt::kCpicnt), 0u);
}

}  // namespace
}  // namespace nvkit::test
