// Trace set-up of the driver in this process against the simulated target: no write without the
// trace units, the record buffer's lifetime, the set-up again after a core clock change and after
// settings renewed during a session (refused on JTAG).
#include <gtest/gtest.h>

#include "driver_on_simulator.h"
#include "ide_roles.h"
#include "settings/settings_change.h"
#include "sim/cortexm/debug_registers.h"

namespace nvkit::e2e {
namespace {

using namespace sim::armv6m;

// The bits of DWT_CTRL a debugger sets; the others tell what the unit has.
constexpr uint32_t kDwtCtrlSettable = 0x00FFFFFF;

// The driver in this process on a simulated target with or without trace units.
class TraceSetupE2e : public ::testing::Test {
 protected:
  uint32_t DwtControl(DriverOnSimulator& simulator) {
    std::vector<uint8_t> bytes(4);
    EXPECT_TRUE(simulator.Target().ReadMemory(kDwtBase + dwt::kCtrl, bytes));
    return (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24) &
           kDwtCtrlSettable;
  }
};

TEST_F(TraceSetupE2e, MissingUnitsRefuseTheConnectWithoutAnyWrite) {
  DriverOnSimulator simulator(SimulatorSetup{.options = "-TO19"});
  EXPECT_EQ(simulator.Connect(), 1);
  EXPECT_EQ(simulator.BoxTexts(), std::vector<std::string>{"Trace HW not present"});
  EXPECT_EQ(DwtControl(simulator), 0u) << "the DWT, which is there, was not written";
  EXPECT_FALSE(simulator.Driver().Trace().Exists());
}

TEST_F(TraceSetupE2e, BufferLivesFromConnectToDisconnectAndClockChangesReprogram) {
  DriverOnSimulator simulator(SimulatorSetup{.options = "-TO19", .traceUnits = true});
  IdeRoles ide{simulator};
  ASSERT_EQ(simulator.Connect(), 0) << ::testing::PrintToString(simulator.BoxTexts());
  nvprobe::Driver& driver = simulator.Driver();
  EXPECT_TRUE(driver.Trace().Exists());
  EXPECT_EQ(driver.Trace().CoreClock(), 10000000u);
  EXPECT_EQ(driver.TraceFlagsInForce(), 0x13u);
  EXPECT_EQ(DwtControl(simulator), 0x1061Fu);

  ide.EditClock(300000000);  // SYNCTAP follows the clock
  EXPECT_EQ(DwtControl(simulator), 0x10E1Fu);
  ide.EditClock(70000000);
  EXPECT_EQ(DwtControl(simulator), 0x10A1Fu);
  EXPECT_TRUE(simulator.BoxTexts().empty()) << ::testing::PrintToString(simulator.BoxTexts());

  driver.Disconnect();
  EXPECT_FALSE(driver.Trace().Exists());
  EXPECT_EQ(driver.TraceFlagsInForce(), 0u);
}

// Settings renewed during a session with trace enabled set the units up again, or end the
// session with the reason.
TEST_F(TraceSetupE2e, RenewedConfigurationSetsUpTraceAgainOrEndsTheSession) {
  struct Case {
    const char* name;
    bool traceUnits;
    uint32_t debugOptions;
    const char* text;  // the refusal ("" when the set-up succeeds)
    uint32_t dwtControl;
  };
  const Case cases[] = {
      {"trace units present", true, 0x4E, "", 0x3F061F},
      {"no trace units", false, 0x4E, "Trace HW not present", 0},
      {"port switched to JTAG", true, 0x0E, "Trace available only on SW!\nPlease select SW Port.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatorSetup setup;
    setup.traceUnits = c.traceUnits;
    DriverOnSimulator simulator(setup);
    IdeRoles ide{simulator};
    ASSERT_EQ(simulator.Connect(), 0);
    simulator.ClearBoxes();
    nvprobe::Driver& driver = simulator.Driver();
    EXPECT_FALSE(driver.Trace().Exists()) << "trace is off at connect";
    driver.Exchange().sheet = [&c](nvprobe::DriverOptions& o, nvprobe::SheetPage, bool) {
      o.traceFlags = 0x3F1;  // trace, exception trace and all five counters
      o.debugOptions = c.debugOptions;
      return true;
    };
    driver.Windows().Menu()[0].command();
    simulator.Pump();
    const auto texts = simulator.BoxTexts();
    ASSERT_GE(texts.size(), 1u);
    if (*c.text == 0) {
      EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      EXPECT_FALSE(driver.Fatal());
      EXPECT_TRUE(driver.Trace().Exists());
      EXPECT_EQ(driver.TraceFlagsInForce(), 0x3F1u);
    } else {
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[1], c.text);
      EXPECT_TRUE(driver.Fatal());
      EXPECT_EQ(simulator.SessionClosedMessages(), 1);
    }
    EXPECT_EQ(DwtControl(simulator), c.dwtControl);
  }
}

}  // namespace
}  // namespace nvkit::e2e
