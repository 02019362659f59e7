// Trace watchpoints (AG_Init 0x0400 items 18 and 19) through the driver's layers against the
// simulated target with trace units: the comparator each one takes, checked in the target's DWT,
// the hit counter of a repeated definition, the refusals, and the comparators left to access
// breakpoints.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_on_simulator.h"
#include "sim/cortexm/debug_registers.h"

namespace nvkit::e2e {
namespace {

using namespace sim::armv6m;

constexpr uint32_t kTraceFunction = 0x3;  // PC and data value through the ITM on read or write

struct Comparator {
  uint32_t comp, mask, function;
  bool operator==(const Comparator&) const = default;
};

void PrintTo(const Comparator& c, std::ostream* out) {
  *out << std::hex << "{0x" << c.comp << ", " << c.mask << ", 0x" << c.function << "}";
}

class TraceWatchE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sim_.Connect(), 0) << ::testing::PrintToString(sim_.BoxTexts());
  }

  int32_t Define(uint32_t address, uint32_t size) {
    return Call(AG_SESSION_DEFINE_WATCH, address, size);
  }
  int32_t Remove(uint32_t address, uint32_t size) {
    return Call(AG_SESSION_REMOVE_WATCH, address, size);
  }
  std::string Message() const { return watch_.message; }

  // What the target's DWT holds in comparator `index` (FUNCTION without its MATCHED bit).
  Comparator InTarget(uint32_t index) {
    std::vector<uint8_t> bytes(12);
    EXPECT_TRUE(
        sim_.Target().ReadMemory(kDwtBase + dwt::kComp0 + index * dwt::kComparatorStride, bytes));
    Comparator c{};
    std::memcpy(&c, bytes.data(), 12);
    c.function &= 0xF;
    return c;
  }

  DriverOnSimulator sim_{SimulatorSetup{.options = "-TO19 -O64", .traceUnits = true}};

 private:
  int32_t Call(uint32_t item, uint32_t address, uint32_t size) {
    watch_ = AgTraceWatch{};
    watch_.address = address;
    watch_.size = size;
    return sim_.Init(AG_GROUP_SESSION | item, &watch_);
  }
  AgTraceWatch watch_{};
};

TEST_F(TraceWatchE2e, TakesTheHighestFreeComparatorAndFreesItOnRemove) {
  const uint32_t last = dwt::kComparatorCount - 1;
  ASSERT_EQ(Define(0x20000014, 4), AG_WATCH_DONE) << Message();
  EXPECT_EQ(InTarget(last), (Comparator{0x20000014, 2, kTraceFunction}));
  ASSERT_EQ(Define(0x20000010, 2), AG_WATCH_DONE) << Message();
  EXPECT_EQ(InTarget(last - 1), (Comparator{0x20000010, 1, kTraceFunction}));

  // A repeated definition raises the hit counter: the first remove only lowers it.
  ASSERT_EQ(Define(0x20000014, 4), AG_WATCH_DONE);
  ASSERT_EQ(Remove(0x20000014, 4), AG_WATCH_DONE);
  EXPECT_EQ(InTarget(last).function, kTraceFunction);
  ASSERT_EQ(Remove(0x20000014, 4), AG_WATCH_DONE);
  EXPECT_EQ(InTarget(last).function, 0u);
  EXPECT_EQ(Remove(0x20000014, 4), AG_WATCH_REFUSED);
  EXPECT_EQ(Message(), "Watchpoint not found!");
  // The freed comparator is the one the next definition takes.
  ASSERT_EQ(Define(0x20000000, 1), AG_WATCH_DONE);
  EXPECT_EQ(InTarget(last), (Comparator{0x20000000, 0, kTraceFunction}));
}

TEST_F(TraceWatchE2e, RefusesWithTheReason) {
  struct Refusal {
    uint32_t address, size;
    const char* message;
  };
  const Refusal refusals[] = {{0x20000000, 3, "Requested size not supported!"},
                              {0x20000000, 8, "Requested size not supported!"},
                              {0x20000002, 4, "Invalid alignment!"},
                              {0x20000001, 2, "Invalid alignment!"}};
  for (const Refusal& r : refusals) {
    EXPECT_EQ(Define(r.address, r.size), AG_WATCH_REFUSED);
    EXPECT_EQ(Message(), r.message);
  }
  for (uint32_t i = 0; i < dwt::kComparatorCount; ++i)
    ASSERT_EQ(Define(0x20000000 + 4 * i, 4), AG_WATCH_DONE);
  EXPECT_EQ(Define(0x20000100, 4), AG_WATCH_REFUSED);
  EXPECT_EQ(Message(), "Too many watchpoints defined!");
  EXPECT_EQ(Remove(0x20000100, 4), AG_WATCH_REFUSED);
  EXPECT_EQ(Message(), "Watchpoint not found!");
}

// The IDE's own test says whether the watched expression is a virtual register: such a
// watchpoint is refused and takes no comparator; the test is given the record's operand.
TEST_F(TraceWatchE2e, AVirtualRegisterIsRefused) {
  static const void* asked = nullptr;
  sim_.DebugState().usesVirtualRegisters = [](const void* operand) -> int32_t {
    asked = operand;
    return static_cast<const uint8_t*>(operand)[0] == 'V' ? 1 : 0;
  };
  for (const char* operand : {"VTREG", "RAM"}) {
    SCOPED_TRACE(operand);
    AgTraceWatch watch{};
    watch.address = 0x20000000;
    watch.size = 4;
    std::strcpy(reinterpret_cast<char*>(watch.operand), operand);
    const bool virtualRegister = operand[0] == 'V';
    EXPECT_EQ(sim_.Init(AG_GROUP_SESSION | AG_SESSION_DEFINE_WATCH, &watch),
              virtualRegister ? AG_WATCH_REFUSED : AG_WATCH_DONE);
    EXPECT_EQ(asked, static_cast<const void*>(watch.operand));
    EXPECT_STREQ(watch.message, virtualRegister ? "VTREGs not supported!" : "");
    EXPECT_EQ(InTarget(dwt::kComparatorCount - 1).function, virtualRegister ? 0u : kTraceFunction);
  }
}

TEST(TraceWatchDisabled, IsRefusedWithTraceOff) {
  DriverOnSimulator sim(SimulatorSetup{.options = "-TO18", .traceUnits = true});
  ASSERT_EQ(sim.Connect(), 0);
  AgTraceWatch watch{};
  watch.address = 0x20000000;
  watch.size = 4;
  EXPECT_EQ(sim.Init(AG_GROUP_SESSION | AG_SESSION_DEFINE_WATCH, &watch), AG_WATCH_REFUSED);
  EXPECT_STREQ(watch.message, "Trace is disabled!");
}

}  // namespace
}  // namespace nvkit::e2e
