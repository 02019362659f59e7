// Settings exchange with the IDE on a connected driver: the CLOCK register, settings changed
// during a session, the setup dialogs, window positions kept by the IDE.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "driver_on_simulator.h"
#include "frame/init_dispatch.h"
#include "ide_roles.h"
#include "link/commands.h"
#include "options/options_string.h"
#include "platform/message_box.h"
#include "run/run_entry.h"
#include "settings/settings_change.h"

namespace nvkit::e2e {
namespace {

using nvprobe::DriverOptions;
using nvprobe::SheetPage;

// The driver runs on a simulated target, and IdeRoles plays the IDE's side (the clock register,
// changed options, kept texts). The sheet set by SheetDoes logs each page and capability flag it
// is opened with.
class SettingsExchangeE2e : public ::testing::Test {
 protected:
  void Connect() {
    ASSERT_EQ(simulator.Connect(), 0);
    // Boxes shown while connecting are dropped, so tests count only the boxes from the step under
    // test.
    simulator.ClearBoxes();
  }
  nvprobe::Driver& Driver() { return simulator.Driver(); }
  // The sheet the user fills in: `edit` runs on the options; accepted or not.
  void SheetDoes(std::function<void(DriverOptions&)> edit, bool accept) {
    // This replaces the driver's sheet. edit and accept are captured by value so the lambda
    // outlives SheetDoes. pages and capabilityFlags grow on each opening and are never cleared
    // here.
    Driver().Exchange().sheet = [this, edit, accept](DriverOptions& options, SheetPage page,
                                                     bool throughCapability) {
      pages.push_back(page);
      capabilityFlags.push_back(throughCapability);
      edit(options);
      return accept;
    };
  }
  void ChooseDebugSettings() {
    // Entry 0 must be the Debug Settings item with a command. Calling it takes the same path as
    // the IDE's menu; Pump then handles what it posted.
    AgMenuEntry* menu = Driver().Windows().Menu();
    ASSERT_STREQ(menu[0].text, "Debug Settings...");
    ASSERT_NE(menu[0].command, nullptr);
    menu[0].command();
    simulator.Pump();
  }
  void StartLoop() {
    // Writes four bytes to the last word of RAM, points PC there and starts the core, for tests
    // that need a running target.
    const uint32_t loop = kRamBase + kRamSize - 4;
    ASSERT_TRUE(simulator.Target().WriteMemory(loop, std::vector<uint8_t>{0xFE, 0xE7, 0xFE, 0xE7}));
    ASSERT_TRUE(simulator.Target().WriteCoreRegister(sim::kRegPC, loop));
    ASSERT_TRUE(nvprobe::Go(Driver().Link()));
  }

  DriverOnSimulator simulator;
  // Built from simulator, so it must stay declared after it: members are initialised in
  // declaration order.
  IdeRoles ide{simulator};
  std::vector<SheetPage> pages;
  std::vector<bool> capabilityFlags;
};

TEST_F(SettingsExchangeE2e, ConnectTakesOverClockAndEditsReachTheSettings) {
  // Set before Connect so the connect hands this clock to the IDE's CORE_CLK register.
  Driver().Options().coreClock = 48000000;
  Connect();
  EXPECT_STREQ(ide.Clock().displayName, "CORE_CLK");
  EXPECT_EQ(ide.Clock().value.u32, 48000000u);
  // After connecting, no entry may still carry AG_VTR_DRIVER_OWNED. The next check shows that
  // entry 0's other flag bit (0x1) survives.
  for (const AgVirtualRegisterEntry& entry : ide.Entries()) {
    EXPECT_EQ(entry.flags & AG_VTR_DRIVER_OWNED, 0) << entry.name;
  }
  EXPECT_EQ(ide.Entries()[0].flags, 0x1) << "other flag bits are kept";

  ide.EditClock(12000000);
  EXPECT_EQ(Driver().Options().coreClock, 12000000u);
  // An edit to 0 is stored as 1.
  ide.EditClock(0);
  EXPECT_EQ(Driver().Options().coreClock, 1u) << "0 is taken as 1";

  StartLoop();
  // While the core runs, the edit is refused: the option stays 1, the register gets the old value
  // back, and no box is shown.
  ide.EditClock(8000000);
  EXPECT_EQ(Driver().Options().coreClock, 1u);
  EXPECT_EQ(ide.Clock().value.u32, 1u) << "the old clock is written back while running";
  ASSERT_TRUE(nvprobe::Stop(Driver().Link()));
  EXPECT_TRUE(simulator.BoxTexts().empty());
}

TEST_F(SettingsExchangeE2e, MenuChangeWhileHaltedAsksThenTakesOver) {
  Connect();
  // maxClock 3 appears as " -S3 " in the options text handed to the IDE.
  SheetDoes([](DriverOptions& o) { o.maxClock = 3; }, true);
  ChooseDebugSettings();
  const auto boxes = simulator.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Configuration has been changed, take new values ?");
  EXPECT_EQ(boxes[0].caption, "Target Monitor Notification");
  EXPECT_EQ(boxes[0].style, platform::MB_ICONWARNING | platform::MB_OKCANCEL);
  ASSERT_EQ(ide.ChangedOptions().size(), 1u);
  // The IDE receives exactly the WriteOptions text of the options taken over.
  EXPECT_EQ(ide.ChangedOptions()[0], nvprobe::WriteOptions(Driver().Options()));
  EXPECT_NE(ide.ChangedOptions()[0].find(" -S3 "), std::string::npos);
  EXPECT_FALSE(Driver().Exchange().reconfigurePending);
  EXPECT_EQ(pages, std::vector<SheetPage>{SheetPage::kDebug});
  // false: the sheet was opened from the menu, not through Capability.
  EXPECT_EQ(capabilityFlags, std::vector<bool>{false});
  EXPECT_EQ(simulator.SessionClosedMessages(), 0);
}

// A new clock taken over while halted: the link starts again with it (set SWD clock 0x800F, then
// connect 0x8003), the core is neither reset nor run, and no placeholder box is shown.
TEST_F(SettingsExchangeE2e, MenuChangeWhileHaltedRestartsTheLinkAndKeepsTheCoreWhereItWas) {
  constexpr uint16_t kSetSwdClockCode = 0x800F;
  constexpr uint16_t kConnectCode = 0x8003;
  Connect();
  const uint32_t parked = kRamBase + 0x100;
  ASSERT_TRUE(simulator.Target().WriteCoreRegister(sim::kRegPC, parked));
  // Cleared after connecting, so the first two recorded commands are those of the link restart.
  simulator.Recorder().Clear();
  SheetDoes([](DriverOptions& o) { o.maxClock = 3; }, true);
  ChooseDebugSettings();
  EXPECT_EQ(simulator.BoxTexts(),
            std::vector<std::string>{"Configuration has been changed, take new values ?"});
  std::vector<uint16_t> codes;
  for (const SentCommand& sent : simulator.Recorder().Commands()) codes.push_back(sent.code);
  ASSERT_GE(codes.size(), 2u);
  // Only the first two codes are checked; later commands may vary.
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 2),
            (std::vector<uint16_t>{kSetSwdClockCode, kConnectCode}));
  uint32_t pc = 0;
  ASSERT_TRUE(simulator.Target().ReadCoreRegister(sim::kRegPC, pc));
  // The PC is unchanged and the core is still halted, which shows there was no reset and no run.
  EXPECT_EQ(pc, parked);
  EXPECT_TRUE(simulator.Target().IsHalted());
  EXPECT_FALSE(Driver().Fatal());
  EXPECT_EQ(simulator.SessionClosedMessages(), 0);
}

// A link that does not come back with the new values ends the session with what failed.
TEST_F(SettingsExchangeE2e, MenuChangeWhoseLinkRestartFailsSaysWhyAndEndsTheSession) {
  Connect();
  SheetDoes([](DriverOptions& o) { o.maxClock = 3; }, true);
  // A fault in the simulator's input reports makes the restart fail. The first box is the
  // question; the second must name the failed step, and the session ends.
  simulator.AddFault(sim::ReportKind::Input, 1, sim::FaultAction::Drop);
  ChooseDebugSettings();
  const std::vector<std::string> texts = simulator.BoxTexts();
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[1].find("set SWD clock"), std::string::npos) << texts[1];
  EXPECT_TRUE(Driver().Fatal());
  EXPECT_EQ(simulator.SessionClosedMessages(), 1);
}

TEST_F(SettingsExchangeE2e, MenuChangeOutcomes) {
  struct Case {
    const char* what;
    bool accept;
    bool change;
    int answer;  // the question's answer (0: no question expected)
    uint32_t maxClockAfter;
    std::size_t optionsHandedOver;
  };
  // The first two rows expect no question, because the sheet was cancelled or nothing changed. The
  // third queues IDCANCEL for the question.
  const Case cases[] = {
      {"sheet cancelled: the edit is undone", false, true, 0, 0, 0},
      {"nothing changed: no question", true, false, 0, 0, 0},
      {"question cancelled: the edit is undone", true, true, platform::IDCANCEL, 0, 0},
  };
  Connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simulator.ClearBoxes();
    // Reset each round, so a row whose edit was undone shows 0.
    Driver().Options().maxClock = 0;
    // c is captured by reference; the cases array outlives the loop.
    SheetDoes([&c](DriverOptions& o) { o.maxClock = c.change ? 2 : o.maxClock; }, c.accept);
    // Rows with answer 0 queue nothing and expect no box at all.
    if (c.answer != 0) simulator.QueueAnswer(c.answer);
    ChooseDebugSettings();
    EXPECT_EQ(simulator.Boxes().size(), c.answer != 0 ? 1u : 0u);
    EXPECT_EQ(Driver().Options().maxClock, c.maxClockAfter);
    EXPECT_EQ(ide.ChangedOptions().size(), c.optionsHandedOver);
  }
}

TEST_F(SettingsExchangeE2e, MenuChangeWhileRunningStopsTheTargetFirst) {
  Connect();
  StartLoop();
  // While running, the question differs. The options are handed over at once, but the
  // reconfiguration stays pending and a stop is requested.
  SheetDoes([](DriverOptions& o) { o.coreClock = 72000000; }, true);
  ChooseDebugSettings();
  ASSERT_EQ(simulator.BoxTexts(),
            std::vector<std::string>{
                "Configuration has been changed, Stop Target and take new values ?"});
  EXPECT_TRUE(Driver().Exchange().reconfigurePending);
  EXPECT_TRUE(Driver().Session().stopRequest);
  EXPECT_EQ(ide.ChangedOptions().size(), 1u);
  // Nothing is running GoStep here, so the test stops the core and clears stopRequest itself.
  ASSERT_TRUE(nvprobe::Stop(Driver().Link()));
  Driver().Session().stopRequest = false;

  // After the halt the pending reconfiguration takes the new clock to the IDE's register.
  nvprobe::CarryOutPendingReconfiguration(Driver());
  EXPECT_FALSE(Driver().Exchange().reconfigurePending);
  EXPECT_FALSE(Driver().Fatal());
  EXPECT_EQ(ide.Clock().value.u32, 72000000u);
}

TEST_F(SettingsExchangeE2e, AChangeMadeWhileRunningIsCarriedOutWhenTheRunEnds) {
  Connect();
  const uint32_t loop = kRamBase + kRamSize - 4;
  ASSERT_TRUE(simulator.Target().WriteMemory(loop, std::vector<uint8_t>{0xFE, 0xE7, 0xFE, 0xE7}));
  ASSERT_TRUE(simulator.Target().WriteCoreRegister(sim::kRegPC, loop));
  // The PC was written on the target directly, so the driver's register values read before that
  // are dropped before the run.
  Driver().Registers().Invalidate();
  // GoStep runs on its own thread, as from the IDE, while this thread changes settings during the
  // run.
  std::thread run([this] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits up to 20 s for the run to report itself running.
  while (!Driver().Session().running && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool wasRunning = Driver().Session().running;
  SheetDoes([](DriverOptions& o) { o.coreClock = 48000000; }, true);
  if (wasRunning) {
    ChooseDebugSettings();
  } else {
    // ASSERT_TRUE comes only after join: leaving the test with the thread still joinable would end
    // the process.
    Driver().Session().stopRequest = true;  // never hang the test on a run that did not start
  }
  run.join();  // the change's stop request ends the run
  ASSERT_TRUE(wasRunning);
  simulator.Pump();
  // The end of the run carries out the pending change: nothing stays pending, the IDE's register
  // holds 48 MHz and the core is halted.
  EXPECT_FALSE(Driver().Exchange().reconfigurePending);
  EXPECT_FALSE(Driver().Fatal());
  EXPECT_EQ(ide.Clock().value.u32, 48000000u);
  EXPECT_TRUE(simulator.Target().IsHalted());
}

TEST_F(SettingsExchangeE2e, EnablingTraceDuringASessionEndsIt) {
  Connect();
  // This simulator has no trace units, so enabling trace must fail. The second box starts with
  // "Trace HW not present", and the session ends.
  SheetDoes([](DriverOptions& o) { o.traceFlags |= nvprobe::kTraceEnable; }, true);
  ChooseDebugSettings();
  const auto texts = simulator.BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].rfind("Trace HW not present", 0), 0u) << texts[1];
  EXPECT_TRUE(Driver().Fatal());
  EXPECT_EQ(simulator.SessionClosedMessages(), 1);
}

// DllUv3Cap 1 and 110 with a record as the IDE hands it.
struct SetupRecord {
  explicit SetupRecord(std::string text) {
    // Copies at most size-1 bytes; the buffer is zero-initialised, so the text stays terminated
    // even when it fills the buffer.
    std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
    // The driver takes driverDirectory from this path: its folder with a trailing backslash.
    record.path = "C:\\Keil\\ARM\\NVPROBE\\NVPROBE.dll";
    record.options = buffer;
    // The whole buffer size is given, so the driver may write back options text of up to that many
    // bytes.
    record.optionsSize = sizeof(buffer);
  }
  char buffer[AG_OPTIONS_SIZE]{};
  AgSetupRecord record{};
};

TEST_F(SettingsExchangeE2e, SetupDialogsParseShowAndRewriteOnOk) {
  const std::string original = "-O78 -S1 -FO7";
  {
    SheetDoes([](DriverOptions&) {}, false);
    SetupRecord setup(original);  // a sheet not accepted leaves the text alone
    // A sheet not accepted returns 0 and leaves the text alone, yet the text is still parsed: -S1
    // yields maxClock 1.
    EXPECT_EQ(nvprobe::Capability(Driver(), AG_CAP_SETUP, &setup.record), 0u);
    EXPECT_EQ(std::string(setup.buffer), original);
    EXPECT_EQ(Driver().Options().maxClock, 1u);
    EXPECT_EQ(Driver().Options().driverDirectory, "C:\\Keil\\ARM\\NVPROBE\\");
  }
  struct Case {
    uint32_t code;
    uint32_t flashOptions;
    SheetPage page;
    bool warning;
  };
  // Flash setup opens the FlashDownload page. Only flashOptions 0x10 there brings the warning;
  // 0x02 brings none, and Debug setup with 0x10 brings none.
  const Case cases[] = {{AG_CAP_SETUP, 0x10, SheetPage::kDebug, false},
                        {AG_CAP_FLASH_SETUP, 0x10, SheetPage::kFlashDownload, true},
                        {AG_CAP_FLASH_SETUP, 0x02, SheetPage::kFlashDownload, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    simulator.ClearBoxes();
    pages.clear();
    SetupRecord setup(original);
    SheetDoes([&c](DriverOptions& o) { o.flashOptions = c.flashOptions; }, true);
    // An accepted sheet returns 1 and rewrites the buffer with the options' WriteOptions text.
    EXPECT_EQ(nvprobe::Capability(Driver(), c.code, &setup.record), 1u);
    EXPECT_EQ(pages, std::vector<SheetPage>{c.page});
    EXPECT_EQ(std::string(setup.buffer), nvprobe::WriteOptions(Driver().Options()));
    EXPECT_NE(std::string(setup.buffer).find(fmt::format(" -FO{} ", c.flashOptions)),
              std::string::npos);
    const auto boxes = simulator.Boxes();
    ASSERT_EQ(boxes.size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(boxes[0].text, "Nothing to do. All Download Functions are now disabled.");
      EXPECT_EQ(boxes[0].caption, "Flash Download Warning");
    }
  }
  // A sheet opened through Capability gets true as its last argument.
  EXPECT_EQ(capabilityFlags.back(), true);
}

// Only a shown window knows its screen and moves itself onto it: positions of windows that were
// not shown come back as they were stored.
TEST_F(SettingsExchangeE2e, WindowPositionsAreReadOnConnectAndKeptAtTheEnd) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  };
  // The text each of windows 105 to 107 gets back when no position is taken for it.
  const std::string defaults105 = "(105=-1,-1,-1,-1,0)";
  const std::string defaults106 = "(106=-1,-1,-1,-1,0)";
  const std::string defaults107 = "(107=-1,-1,-1,-1,0)";
  // A group is kept only up to the first bad one. "second group broken" keeps 105 only. An
  // oversized number in the first group, leading junk, or the long run of '(' leave all three at
  // defaults.
  const Case cases[] = {
      {"on screen", "(105=10,20,310,220,0)(106=1,2,3,4,0)(107=5,6,7,8,0)",
       "(105=10,20,310,220,0)(106=1,2,3,4,0)(107=5,6,7,8,0)"},
      {"left of and below any screen", "(106=-50,1000,150,1200,0)",
       defaults105 + "(106=-50,1000,150,1200,0)" + defaults107},
      {"the whole 32-bit range", "(107=-2147483648,-2147483648,2147483647,2147483647,0)",
       defaults105 + defaults106 + "(107=-2147483648,-2147483648,2147483647,2147483647,0)"},
      {"left -1 is not moved", "(105=-1,-500,9000,9000,0)",
       "(105=-1,-500,9000,9000,0)" + defaults106 + defaults107},
      {"second group broken", "(105=1,2,3,4,0)(106=1,x,3,4,0)(107=1,2,3,4,0)",
       "(105=1,2,3,4,0)" + defaults106 + defaults107},
      {"a number too large for 32 bits", "(105=1,2,3,99999999999,0)(106=1,2,3,4,0)",
       defaults105 + defaults106 + defaults107},
      {"unknown window and garbage", "junk(((999=1,2,3,4,0)(105=7,8,9,10,0",
       defaults105 + defaults106 + defaults107},
      {"very long", std::string(100000, '(') + "(105=1,2,3,4,0)",
       defaults105 + defaults106 + defaults107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh driver for each case, because the kept text is read only when connecting.
    DriverOnSimulator fresh;
    IdeRoles roles(fresh);
    roles.KeptTexts()[AG_WINDOW_TEXT_NAME] = c.text;
    ASSERT_EQ(fresh.Connect(), 0);
    // Ending the session makes the driver hand the positions back to the IDE's kept text.
    fresh.Init(AG_GROUP_SESSION | AG_SESSION_END);
    EXPECT_EQ(roles.KeptTexts()[AG_WINDOW_TEXT_NAME], c.kept);
  }
}

}  // namespace
}  // namespace nvkit::e2e
