// The register window against the simulated core: the description handed over at connect, value
// texts of the registers the core holds, edits that reach the core, refusals that write nothing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "driver_on_simulator.h"
#include "ide_roles.h"
#include "link/commands.h"

namespace nvkit::e2e {
namespace {

// Each test gets a fresh simulator and an IdeRoles bound to it. The helpers read and write core
// registers on the simulated target directly, bypassing the driver, so a test can compare what the
// window shows with what the core really holds.
class RegisterWindowE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
    // connection and a window description.
    ASSERT_EQ(simulator.Connect(), 0);
    ASSERT_NE(ide.Window(), nullptr);
  }
  // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on
  // after a failed write, with the failure recorded.
  void SetCore(uint32_t selector, uint32_t value) {
    ASSERT_TRUE(simulator.Target().WriteCoreRegister(selector, value));
  }
  uint32_t Core(uint32_t selector) {
    uint32_t value = 0;
    // EXPECT rather than ASSERT lets the helper return a value; a failed read returns 0.
    EXPECT_TRUE(simulator.Target().ReadCoreRegister(selector, value));
    return value;
  }
  // The argument is the item's number, as 0x101 below, not its index in the items array.
  std::string Text(uint16_t number) { return ide.Item(number).text; }
  // Forgets the cached registers and shows what the core holds now.
  void Reread() {
    simulator.Init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
    ASSERT_EQ(ide.Refresh(), 0);
  }

  DriverOnSimulator simulator;
  // Declared after simulator, so it is built after the simulator it takes a reference to.
  IdeRoles ide{simulator};
};

TEST_F(RegisterWindowE2e, ConnectHandsOverTheDefaultTables) {
  const AgRegisterWindow& window = *ide.Window();
  EXPECT_EQ(window.groupCount, 4u);
  EXPECT_EQ(window.itemCount, 30u);
  EXPECT_STREQ(window.groups[1].name, "Banked");
  EXPECT_STREQ(window.items[15].name, "R15 (PC)");
  EXPECT_EQ(window.display(nullptr, AG_REGWIN_QUERY), 0x40000000);
}

TEST_F(RegisterWindowE2e, TextsShowWhatTheCoreHolds) {
  // Worked values: n=1 gives 0x11110001, n=2 gives 0x22220002, and n=3 or n=12 leave only n (12 %
  // 3 is 0, so 0x0000000C).
  for (uint32_t n = 0; n <= 12; ++n) SetCore(n, 0x11110000u * (n % 3) + n);
  SetCore(sim::kRegMSP, 0x20003F00);
  SetCore(sim::kRegPSP, 0x20001F00);
  SetCore(sim::kRegLR, 0xFFFFFFF9);
  SetCore(sim::kRegXPSR, 0xB1000005);     // N, C, V, T, ISR 5
  SetCore(sim::kRegSpecial, 0x02000001);  // CONTROL.SPSEL, PRIMASK
  Reread();
  struct Case {
    uint16_t number;
    std::string text;
  };
  // Item 0x100 must read 0xB1000000, although the core was given 0xB1000005: the ISR number set
  // above does not appear in that text.
  const Case cases[] = {
      {0, "0x00000000"},   {1, "0x11110001"},    {2, "0x22220002"},    {12, "0x0000000C"},
      {14, "0xFFFFFFF9"},  {0x11, "0x20003F00"}, {0x12, "0x20001F00"}, {0x100, "0xB1000000"},
      {0x101, "1       "}, {0x102, "0       "},  {0x103, "1       "},  {0x104, "1       "},
      {0x107, "1       "}, {0x109, "0   "},      {0x10F, ""},          {0x21, "1       "},
      {0x23, "0x02"},      {0x30, "Thread"},     {0x32, "PSP"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.number), c.text) << std::hex << c.number;
  // SP and PC are not set by the test, so they are compared with the core's own values, formatted
  // as 0x plus eight upper-case hex digits.
  EXPECT_EQ(Text(13), fmt::format("0x{:08X}", Core(sim::kRegSP)));
  EXPECT_EQ(Text(15), fmt::format("0x{:08X}", Core(sim::kRegPC)));

  // Back on the main stack.
  SetCore(sim::kRegSpecial, 0x00000000);
  Reread();
  EXPECT_EQ(Text(0x32), "MSP");
  EXPECT_EQ(Text(0x21), "0       ");
  EXPECT_EQ(Text(0x23), "0x00");
}

TEST_F(RegisterWindowE2e, ARefreshMarksOnlyTheChangedItem) {
  ASSERT_EQ(ide.Refresh(), 0);
  ASSERT_EQ(ide.Refresh(), 0);
  // Adding 1 gives a different value whatever R0 held; 0xFFFFFFFF wraps to 0.
  SetCore(0, Core(0) + 1);
  Reread();
  const AgRegisterWindow& window = *ide.Window();
  for (uint32_t n = 0; n < window.itemCount; ++n) {
    // Only the item numbered 0 may be marked; every other item, flags and modes included, must be
    // 0.
    EXPECT_EQ(window.items[n].changed, window.items[n].number == 0 ? 1 : 0) << window.items[n].name;
  }
}

TEST_F(RegisterWindowE2e, EditsOfEachKindReachTheCore) {
  struct Case {
    const char* what;
    uint16_t number;
    uint32_t value;
    uint32_t selector;
    uint32_t expected;
  };
  // The cases run in order on one core: the N case ORs bit 31 into the 0x41000000 left by the xPSR
  // case, giving 0xC1000000, and the CONTROL case keeps the PRIMASK bit set just before it.
  const Case cases[] = {
      {"R7", 7, 0xCAFEF00D, 7, 0xCAFEF00D},
      {"R13 moves the active stack pointer", 13, 0x20002000, sim::kRegMSP, 0x20002000},
      {"MSP", 0x11, 0x20002100, sim::kRegMSP, 0x20002100},
      {"PSP", 0x12, 0x20001100, sim::kRegPSP, 0x20001100},
      {"xPSR", 0x100, 0x41000000, sim::kRegXPSR, 0x41000000},
      {"N sets only bit 31", 0x101, 1, sim::kRegXPSR, 0xC1000000},
      {"Z clears only bit 30", 0x102, 0, sim::kRegXPSR, 0x81000000},
      {"PRIMASK", 0x21, 1, sim::kRegSpecial, 0x00000001},
      {"CONTROL keeps PRIMASK", 0x23, 0x02, sim::kRegSpecial, 0x02000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCore(1, 0x5A5A5A5A);  // behind the driver's back: must survive every edit
    ASSERT_EQ(ide.Refresh(), 0);
    EXPECT_EQ(ide.Change(c.number, c.value), 1);
    EXPECT_EQ(Core(c.selector), c.expected);
    EXPECT_EQ(Core(1), 0x5A5A5A5Au) << "a stale display copy must not be written back";
    // Invalidating before the next case makes its Refresh read the core afresh, including the
    // value left by the case before.
    simulator.Init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE);
  }
  Reread();
  // The later MSP case overwrote the R13 write, so 0x20002100 is shown.
  EXPECT_EQ(Text(0x11), "0x20002100");
  EXPECT_EQ(Text(0x101), "1       ");
  EXPECT_EQ(Text(0x23), "0x02");
}

TEST_F(RegisterWindowE2e, RefusedEditsWriteNothing) {
  ASSERT_EQ(ide.Refresh(), 0);
  const uint32_t xpsr = Core(sim::kRegXPSR);
  simulator.Recorder().Clear();
  // A Change that returns 0 for these items must send no command at all.
  for (uint16_t number : {0x30, 0x32, 0x10F}) {
    EXPECT_EQ(ide.Change(number, 1), 0) << number;
  }
  EXPECT_TRUE(simulator.Recorder().Commands().empty());
  EXPECT_EQ(Core(sim::kRegXPSR), xpsr);

  // While the target runs neither a refresh nor an edit touches the adapter.
  const uint32_t loop = kRamBase + kRamSize - 4;
  ASSERT_TRUE(simulator.Target().WriteMemory(loop, std::vector<uint8_t>{0xFE, 0xE7, 0xFE, 0xE7}));
  SetCore(sim::kRegPC, loop);
  ASSERT_TRUE(nvprobe::Go(simulator.Driver().Link()));
  // The recorder is cleared after Go, so only traffic from the edit and the refresh below is
  // checked.
  simulator.Recorder().Clear();
  EXPECT_EQ(ide.Change(0, 0x1234), 0);
  EXPECT_NE(ide.Refresh(), 0);
  EXPECT_TRUE(simulator.Recorder().Commands().empty());
  // Halting before Core(0) makes the check read a stopped core: the edit of 0x1234 never arrived.
  ASSERT_TRUE(nvprobe::Stop(simulator.Driver().Link()));
  EXPECT_NE(Core(0), 0x1234u);
}

TEST_F(RegisterWindowE2e, AFailedEditIsFatalAndNotReportedAsTaken) {
  ASSERT_EQ(ide.Refresh(), 0);
  // The fault is armed only after a refresh that succeeds, so it hits the edit's traffic.
  simulator.AddFault(sim::ReportKind::Output, 1, sim::FaultAction::Refuse);
  EXPECT_EQ(ide.Change(3, 0x33), 0);
  EXPECT_EQ(simulator.SessionClosedMessages(), 1);
  EXPECT_NE(Core(3), 0x33u);
  // A second edit after the fatal error is refused as well.
  EXPECT_EQ(ide.Change(3, 0x33), 0) << "refused after the fatal error";
  EXPECT_EQ(ide.Window()->display(nullptr, AG_REGWIN_REFRESH), 0);
}

}  // namespace
}  // namespace nvkit::e2e
