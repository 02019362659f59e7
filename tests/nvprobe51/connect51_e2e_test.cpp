// Chip identification and the session's start and end against the simulated adapter and chip.
#include <gtest/gtest.h>

#include <cstring>

#include "driver51_on_simulator.h"
#include "frame/init_dispatch51.h"

namespace nvkit::nvprobe51::testing {
namespace {

// result is Connect's expected return. device and payload are the matching chip-table line's
// device name and connect payload, checked only when the chip is identified.
struct IdentifyCase {
  const char* name;
  uint32_t chipId;
  bool customerCode;  // the chip carries the table's customer code (else 32 zeros)
  const char* driverPath;
  int32_t result;
  const char* device;  // expected device name when identified
  const char* payload;
};

// Prints only the case name so gtest failure messages name the case instead of dumping raw bytes.
void PrintTo(const IdentifyCase& c, std::ostream* out) {
  *out << c.name;
}

class Identify51 : public ::testing::TestWithParam<IdentifyCase> {};

// Probes the adapter and then connects. A refused chip leaves exactly one message box, and feature
// 7 then answers 0. An identified chip opens no box and exposes the table line and adapter id.
// Features 1 to 6 answer 0 and 7 answers 1. Exactly one "U $\n" command is issued, a window with
// items exists, and the session is not ended.
TEST_P(Identify51, ConnectsOrRefusesTheChip) {
  const IdentifyCase& c = GetParam();
  Sim51Setup setup;
  setup.chipId = c.chipId;
  if (c.customerCode) setup.customerCode = kTableCustomerCode;
  setup.driverPath = c.driverPath;
  Driver51OnSimulator sim(setup);
  EXPECT_EQ(sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_PROBE_ADAPTER), 0);
  ASSERT_EQ(sim.Connect(), c.result);
  if (c.result != 0) {
    EXPECT_EQ(sim.Boxes(), std::vector<std::string>{"Not supported chip id!"});
    EXPECT_EQ(sim.Init(AG_GROUP_FEATURE | 7), 0);
    return;
  }
  EXPECT_TRUE(sim.Boxes().empty());
  EXPECT_EQ(sim.Driver().Link().ChipTable().deviceName, c.device);
  EXPECT_EQ(sim.Driver().Link().ChipTable().connectPayload, c.payload);
  EXPECT_EQ(sim.Driver().Link().Info().chipId, c.chipId);
  for (uint32_t item = 1; item <= 6; ++item) EXPECT_EQ(sim.Init(AG_GROUP_FEATURE | item), 0);
  EXPECT_EQ(sim.Init(AG_GROUP_FEATURE | 7), 1);
  EXPECT_EQ(sim.Commands(), std::vector<std::string>{"U $\n"});
  ASSERT_NE(sim.Window(), nullptr);
  EXPECT_GT(sim.Window()->itemCount, 0u);
  EXPECT_EQ(sim.SessionEnds(), 0);
}

// 0x5123 maps to the same line as 0x5120, so a table line covers ids near its base. A chip must
// carry the customer code exactly when the driver path is the customer one; a mismatch either way
// is refused like an unknown id.
INSTANTIATE_TEST_SUITE_P(
    Tables, Identify51,
    ::testing::Values(
        IdentifyCase{"StandardChip", 0x5120, false, kStandardDriverPath, 0, "NVE5004", ""},
        IdentifyCase{"ChipIdWithinItsBase", 0x5123, false, kStandardDriverPath, 0, "NVE5004", ""},
        IdentifyCase{"LineWithConnectPayload", 0x5140, false, kStandardDriverPath, 0, "NVE5016",
                     "5A01"},
        IdentifyCase{"ChipIdNotInTheTable", 0x6000, false, kStandardDriverPath, 1, "", ""},
        IdentifyCase{"CustomerChip", 0x5120, true, kCustomerDriverPath, 0, "NVE5C04A", ""},
        IdentifyCase{"StandardChipOnCustomerDriver", 0x5120, false, kCustomerDriverPath, 1, "", ""},
        IdentifyCase{"CustomerChipOnStandardDriver", 0x5120, true, kStandardDriverPath, 1, "", ""}),
    [](const ::testing::TestParamInfo<IdentifyCase>& test) { return test.param.name; });

// Without a connection every feature item from 1 to 7 answers 0, including 7, which answers 1 once
// connected.
TEST(Session51, FeaturesAnswerNothingBeforeConnect) {
  Driver51OnSimulator sim;
  for (uint32_t item = 1; item <= 7; ++item) EXPECT_EQ(sim.Init(AG_GROUP_FEATURE | item), 0);
}

// Enumerating with 1 returns 0 and stores no project. The family capability is 8051 and the
// present capability is 1, while an unknown id answers 0. The menu handed over holds two entries
// and then an end marker.
TEST(Session51, CapabilitiesAndTheProjectHandOver) {
  Driver51OnSimulator sim;
  AgProjectRecord project{};
  EXPECT_EQ(EnumerateProject(sim.Driver(), &project, 1), 0u);
  EXPECT_EQ(sim.Driver().Project(), nullptr);
  EXPECT_EQ(Capability(sim.Driver(), AG_CAP_FAMILY, nullptr), 8051u);
  EXPECT_EQ(Capability(sim.Driver(), AG_CAP_PRESENT, nullptr), 1u);
  EXPECT_EQ(Capability(sim.Driver(), 3, nullptr), 0u);
  AgMenuEntry* menu = nullptr;
  sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_MENU, &menu);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu[0].text, "Target Settings");
  EXPECT_STREQ(menu[1].text, "Modeless Dialog");
  EXPECT_EQ(menu[2].kind, AG_MENU_END);
}

// Ending the session leaves the IDE's options text as it was and counts one end. A second end
// request is not counted, and afterwards a memory read is refused at once.
TEST(Session51, EndOfSessionWritesTheSettingsAndEndsOnce) {
  Driver51OnSimulator sim;
  AgProjectRecord project{};
  std::strcpy(project.options, "-S3 -B9600 -O256");
  ASSERT_EQ(EnumerateProject(sim.Driver(), &project, AG_ENUM_PROJECT), 8051u);
  ASSERT_EQ(sim.Connect(), 0);
  sim.Init(AG_GROUP_SESSION | AG_SESSION_END);
  EXPECT_STREQ(project.options, "-S3 -B9600 -O256");
  EXPECT_EQ(sim.SessionEnds(), 1);
  sim.Init(AG_GROUP_SESSION | AG_SESSION_END);
  EXPECT_EQ(sim.SessionEnds(), 1);
  // Everything returns at once after the end.
  EXPECT_EQ(Read51(sim.Driver(), 0x01000000, 4).result, static_cast<uint32_t>(AG_MEM_REFUSED));
}

// A probe and a second Connect after an end must work again; the read of code memory returns the
// first three bytes of the loaded fixture program.
TEST(Session51, ReconnectsAfterTheEndOfASession) {
  Sim51Setup setup;
  setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
  Driver51OnSimulator sim(setup);
  ASSERT_EQ(sim.Connect(), 0);
  sim.Init(AG_GROUP_SESSION | AG_SESSION_END);
  EXPECT_EQ(sim.Init(AG_GROUP_HANDOVER | AG_HANDOVER_PROBE_ADAPTER), 0);
  ASSERT_EQ(sim.Connect(), 0);
  EXPECT_EQ(Read51(sim.Driver(), 0xFF000000, 3).bytes, (std::vector<uint8_t>{0x02, 0x00, 0x06}));
}

class Reset51 : public ::testing::TestWithParam<bool> {};

// The reset issues a second "U $\n". Only a refused reset marks the driver fatal and ends the
// session, once.
TEST_P(Reset51, ARefusedResetEndsTheSession) {
  const bool refused = GetParam();
  Sim51Setup setup;
  setup.failReset = refused;
  Driver51OnSimulator sim(setup);
  ASSERT_EQ(sim.Connect(), 0);
  sim.Init(AG_GROUP_SESSION | AG_SESSION_RESET);
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"U $\n", "U $\n"}));
  EXPECT_EQ(sim.Driver().Fatal(), refused);
  EXPECT_EQ(sim.SessionEnds(), refused ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(AcceptedAndRefused, Reset51, ::testing::Bool());

struct BindingCase {
  const char* name;
  const char* path;
  const char* error;  // part of the binding's error text
};

class Binding51 : public ::testing::TestWithParam<BindingCase> {};

// Loading fails with an error text naming the cause. A driver built on the unloaded library still
// runs: probe and connect both return 1, and ReportOut answers 0, the same as an adapter that
// never replies.
TEST_P(Binding51, AMissingLibraryOrFunctionIsAnAdapterThatNeverAnswers) {
  const BindingCase& c = GetParam();
  Sim51Setup setup;
  setup.libraryPath = c.path;
  BoundHidLibrary probe;
  EXPECT_FALSE(probe.Load(c.path));
  EXPECT_NE(probe.Error().find(c.error), std::string::npos) << probe.Error();
  ::testing::ScopedTrace trace(__FILE__, __LINE__, c.name);
  BoundHidLibrary library;
  library.Load(c.path);
  Driver51 driver(library, "/nonexistent", kStandardDriverPath);
  EXPECT_EQ(DispatchInit(driver, AG_GROUP_HANDOVER | AG_HANDOVER_PROBE_ADAPTER, nullptr), 1);
  EXPECT_EQ(DispatchInit(driver, AG_GROUP_CONNECT, nullptr), 1);
  EXPECT_EQ(library.ReportOut(nullptr, 0), 0u);
}

// libm loads but lacks the HID functions, so the error names the first function that is missing.
INSTANTIATE_TEST_SUITE_P(
    Libraries, Binding51,
    ::testing::Values(BindingCase{"NoFile", "/nonexistent/NvxHidCtrlLib.so", "nonexistent"},
                      BindingCase{"NoFunctions", "libm.so.6", "no function NVX_HIDReportOut"}),
    [](const ::testing::TestParamInfo<BindingCase>& test) { return test.param.name; });

}  // namespace
}  // namespace nvkit::nvprobe51::testing
