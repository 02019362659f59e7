// Run control, breakpoints and the register window on the SDCC-built counter program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "driver51_on_simulator.h"
#include "run/run_entry51.h"

namespace nvkit::nvprobe51::testing {
namespace {

using Core = sim::mcs51::Mcs51Core;
// counter.ihx: main at 0x0062, its loop's "inc a" at 0x0064; the counter at data 0x08.
constexpr uint32_t kMain = 0xFF000062;
// The IDE's form of the loop's address: the chip's 0x0064 with the code-space tag in the upper
// bits, just as kMain carries 0x0062.
constexpr uint32_t kLoopIncrement = 0xFF000064;

// Each test gets its own simulated chip running the counter program behind the 8051 driver. The
// breakpoint limit goes into the simulator setup; it is four unless a subclass passes another
// value.
class Run51 : public ::testing::Test {
 protected:
  explicit Run51(unsigned breakpointLimit = 4) : sim_(Setup(breakpointLimit)) {}
  // Every test needs a connected driver; a failed Connect stops the test before its body runs.
  void SetUp() override { ASSERT_EQ(sim_.Connect(), 0); }

  static Sim51Setup Setup(unsigned breakpointLimit) {
    Sim51Setup setup;
    setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
    setup.breakpointLimit = breakpointLimit;
    return setup;
  }
  // Reads the chip's own 16-bit PC, without the IDE's tag, through the simulator's core.
  uint16_t ChipPc() {
    return sim_.WithCore([](Core& core) { return core.pc; });
  }
  Driver51OnSimulator sim_;
};

TEST_F(Run51, GoStopsAtABreakpointAndTakesItOutAgain) {
  sim_.Breakpoints().Add(kLoopIncrement);
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_EQ(sim_.IdePc(), kLoopIncrement);
  EXPECT_EQ(ChipPc(), 0x64);
  EXPECT_FALSE(sim_.Target().Running());
  // The driver takes its breakpoints out of the chip when the run stops, so none are left set.
  EXPECT_EQ(sim_.Target().BreakpointCount(), 0u);
  // Going on from the breakpoint steps off it first and comes round to it again.
  const uint8_t counter = sim_.WithCore([](Core& core) { return core.idata[0x08]; });
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_EQ(ChipPc(), 0x64);
  EXPECT_EQ(sim_.WithCore([](Core& core) { return core.idata[0x08]; }),
            static_cast<uint8_t>(counter + 1));
  EXPECT_FALSE(sim_.Driver().Fatal());
}

TEST_F(Run51, GoUntilATargetUsesATemporaryBreakpoint) {
  uint32_t target = kMain;
  // AG_GO_UNTIL reads the target address through the pointer; the breakpoint it sets there is gone
  // once the go ends.
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_UNTIL, 0, &target), 0u);
  EXPECT_EQ(ChipPc(), 0x62);
  EXPECT_EQ(sim_.IdePc(), kMain);
  EXPECT_EQ(sim_.Target().BreakpointCount(), 0u);
}

TEST_F(Run51, StepExecutesTheCountedInstructions) {
  // A step of 3 must execute exactly three instructions and leave the IDE's PC equal to the tagged
  // chip PC.
  const uint64_t before = sim_.Target().InstructionCount();
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_STEP, 3, nullptr), 0u);
  EXPECT_EQ(sim_.Target().InstructionCount(), before + 3);
  EXPECT_EQ(sim_.IdePc(), kCodeSpaceTag + ChipPc());
}

TEST_F(Run51, AStopFromAnotherThreadEndsTheGo) {
  // The go blocks its thread until a stop arrives, so the stop is sent from the test's own thread
  // once RunsPast(1000) holds.
  std::thread go([this] { GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr); });
  EXPECT_TRUE(sim_.RunsPast(1000));
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_STOP, 0, nullptr), 1u);
  // The go's end of run has handed the IDE the halted PC by the time the stop returns.
  EXPECT_FALSE(sim_.Target().Running());
  EXPECT_EQ(sim_.IdePc(), kCodeSpaceTag + ChipPc());
  go.join();
  // The go used up the stop request, so a later go will not end at once.
  EXPECT_FALSE(sim_.Driver().StopRequested());
  EXPECT_FALSE(sim_.Driver().Fatal());
}

TEST_F(Run51, ARegisterWindowRefreshDuringAGoLeavesTheIdesPcToTheGo) {
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  std::thread go([this] { GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr); });
  EXPECT_TRUE(sim_.RunsPast(1000));
  // The driver never writes this value, so it shows whether the refresh touched the IDE's PC while
  // the core runs.
  sim_.SetIdePc(kUntouched);
  sim_.Window()->display(nullptr, AG_REGWIN_REFRESH);
  EXPECT_EQ(sim_.IdePc(), kUntouched);
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_STOP, 0, nullptr), 1u);
  go.join();
  EXPECT_EQ(sim_.IdePc(), kCodeSpaceTag + ChipPc());
  // Halted, the refresh hands the IDE the PC again.
  sim_.SetIdePc(kUntouched);
  sim_.Window()->display(nullptr, AG_REGWIN_REFRESH);
  EXPECT_EQ(sim_.IdePc(), kCodeSpaceTag + ChipPc());
  EXPECT_FALSE(sim_.Driver().Fatal());
}

TEST_F(Run51, AStopWithNoGoRefreshesThePcItselfAndStaysRequested) {
  // The PC is changed straight in the core, so the driver's copy is stale and 0xFF000070 can only
  // come from the stop reading the chip.
  sim_.WithCore([](Core& core) { core.pc = 0x70; });  // moved behind the driver's back
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_STOP, 0, nullptr), 1u);
  EXPECT_EQ(sim_.IdePc(), 0xFF000070u);
  EXPECT_TRUE(sim_.Driver().StopRequested());
  // The request came as the host began the next go: that go starts the core, the request halts
  // it, and nothing is left for the go after it.
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_FALSE(sim_.Target().Running());
  EXPECT_EQ(sim_.IdePc(), kCodeSpaceTag + ChipPc());
  EXPECT_FALSE(sim_.Driver().StopRequested());
  EXPECT_FALSE(sim_.Driver().Fatal());
}

TEST_F(Run51, AStopLeftOverFromTheLastSessionDoesNotEndTheFirstGo) {
  // This stop leaves a request behind from the first session. StartAgain begins a fresh session,
  // whose first go must still run on to the loop breakpoint.
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_STOP, 0, nullptr), 1u);
  ASSERT_TRUE(sim_.StartAgain());
  sim_.Breakpoints().Add(kLoopIncrement);
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_EQ(ChipPc(), 0x64);
  EXPECT_EQ(sim_.IdePc(), kLoopIncrement);
}

TEST_F(Run51, ConditionalBreakpointsRunByStepping) {
  // The conditional breakpoint at 0x0070 makes the driver run by single steps and print the line
  // below. The execution breakpoint with pass count 3 is where the run stops.
  sim_.Breakpoints().Add(0xFF000070, AG_BP_CONDITIONAL | AG_BP_ENABLED);
  sim_.Breakpoints().Add(kLoopIncrement, AG_BP_EXECUTION | AG_BP_ENABLED, 3);
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_EQ(sim_.Lines(), std::vector<std::string>{"Application does not run in real time "
                                                   "because of conditional breakpoint(s) !\n"});
  EXPECT_EQ(ChipPc(), 0x64);
  EXPECT_EQ(sim_.Target().BreakpointCount(), 0u);
  // The pass count ran down to the stop.
  EXPECT_EQ(sim_.Breakpoints().Head()[0]->count, 1u);
}

// Builds a fresh chip and driver on each call, so counts do not carry over. It sets a loop
// breakpoint with the given pass count, goes until that same address and returns the counter at
// data 0x08.
uint8_t CounterAfterGoUntilALoopBreakpoint(uint32_t passCount) {
  Sim51Setup setup;
  setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
  Driver51OnSimulator sim(setup);
  EXPECT_EQ(sim.Connect(), 0);
  sim.Breakpoints().Add(kLoopIncrement, AG_BP_EXECUTION | AG_BP_ENABLED, passCount);
  uint32_t target = kLoopIncrement;
  EXPECT_EQ(GoStep(sim.Driver(), AG_GO_UNTIL, 0, &target), 0u);
  EXPECT_EQ(sim.WithCore([](Core& core) { return core.pc; }), 0x64);
  EXPECT_EQ(sim.IdePc(), kLoopIncrement);
  EXPECT_EQ(sim.Breakpoints().Head()[0]->count, 1u);  // the count ran down to the stop
  EXPECT_EQ(sim.Target().BreakpointCount(), 0u);
  EXPECT_FALSE(sim.Driver().Fatal());
  return sim.WithCore([](Core& core) { return core.idata[0x08]; });
}

// A breakpoint at the go target is passed as often as its count says: each pass round the loop
// increments the counter once more.
TEST(GoToABreakpoint51, HonoursItsPassCount) {
  const uint8_t firstHit = CounterAfterGoUntilALoopBreakpoint(1);
  // Count 3 passes the breakpoint twice more than count 1, one more loop each time: if the first
  // hit sees the counter at 1, count 3 sees it at 3.
  EXPECT_EQ(CounterAfterGoUntilALoopBreakpoint(3), static_cast<uint8_t>(firstHit + 2));
}

// A breakpoint with a command text runs the command and goes on; the next breakpoint stops.
TEST_F(Run51, GoToABreakpointWithACommandRunsItAndGoesOn) {
  // The go target's breakpoint has a command text, so reaching it passes the text to the host
  // once, and the go goes on to the next breakpoint at 0x0067.
  AgBreakpoint& logged = sim_.Breakpoints().Add(kLoopIncrement);
  logged.command = "counter\n";
  sim_.Breakpoints().Add(0xFF000067);
  uint32_t target = kLoopIncrement;
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_UNTIL, 0, &target), 0u);
  const std::vector<std::string>& commands = sim_.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "counter\n"), 1) << commands.size();
  EXPECT_EQ(ChipPc(), 0x67);
  EXPECT_EQ(sim_.IdePc(), 0xFF000067u);
  EXPECT_EQ(sim_.Target().BreakpointCount(), 0u);
  EXPECT_FALSE(sim_.Driver().Fatal());
}

class BreakpointLimit51 : public Run51 {
 protected:
  // The same fixture with the simulated link allowing only two breakpoints.
  BreakpointLimit51() : Run51(2) {}
};

TEST_F(BreakpointLimit51, UpToTheLimitRunsBeyondItIsRefused) {
  sim_.Breakpoints().Add(kLoopIncrement);
  sim_.Breakpoints().Add(0xFF000070);
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  EXPECT_TRUE(sim_.Boxes().empty());
  EXPECT_FALSE(sim_.Driver().Fatal());
  // A third breakpoint exceeds the limit. The go still returns 0, but after Pump the driver has
  // shown the box, marked itself fatal and ended the session once, and the link's limit stays at
  // 2.
  sim_.Breakpoints().Add(0xFF000072);
  EXPECT_EQ(GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr), 0u);
  sim_.Pump();
  EXPECT_EQ(sim_.Boxes(), std::vector<std::string>{"Send \"Set BP\" command failed! Please check "
                                                   "BP number must less than or equal to 2."});
  EXPECT_TRUE(sim_.Driver().Fatal());
  EXPECT_EQ(sim_.SessionEnds(), 1);
  EXPECT_EQ(sim_.Driver().Link().BreakpointLimit(), 2u);
}

TEST_F(Run51, BreakpointBitsFollowTheIdesCalls) {
  uint32_t address = kLoopIncrement;
  AgBreakpoint& bp = sim_.Breakpoints().Add(address);
  // The query values follow the calls in turn: 0x08 once added, 0x40 after disable all, 0x08 again
  // after enable, and 0 once all are killed. Disable all and kill all return 1; enable returns 0.
  EXPECT_EQ(BreakFunction(sim_.Driver(), AG_BREAK_ADDED, &address, &bp), &bp);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_QUERY, &address), 0x08u);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_DISABLE_ALL, nullptr), 1u);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_QUERY, &address), 0x40u);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_ENABLE, &address), 0u);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_QUERY, &address), 0x08u);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_KILL_ALL, nullptr), 1u);
  EXPECT_EQ(BreakpointInfo(sim_.Driver(), AG_BPINFO_QUERY, &address), 0u);
  // An access breakpoint is not accepted, so the driver hands back null.
  AgBreakpoint access{};
  access.flags = AG_BP_ACCESS;
  EXPECT_EQ(BreakFunction(sim_.Driver(), AG_BREAK_ACCEPT, &address, &access), nullptr);
}

TEST_F(Run51, HistoryIsTheFixedTableOnAHaltedTarget) {
  // Before a fill, NEXT from 3 returns 0. The fill reports 10 entries, entry 1 is the tagged
  // address 0xFF000047, and NEXT from 3 with 1 then gives 4.
  EXPECT_EQ(History(sim_.Driver(), AG_HIST_NEXT, 3, 1), 0u);
  EXPECT_EQ(History(sim_.Driver(), AG_HIST_FILL, 0, 0), 10u);
  EXPECT_EQ(History(sim_.Driver(), AG_HIST_ENTRY, 1, 0), 0xFF000047u);
  EXPECT_EQ(History(sim_.Driver(), AG_HIST_NEXT, 3, 1), 4u);
  EXPECT_EQ(History(sim_.Driver(), AG_HIST_NEXT, 0, 0), 0u);
}

// The register window: item texts after a refresh, and edits that reach the chip.
const AgRegisterItem* FindItem(const AgRegisterWindow& window, const char* name) {
  // Scans the items by name in order; returns null when no item has that name.
  for (uint32_t i = 0; i < window.itemCount; ++i) {
    if (std::strcmp(window.items[i].name, name) == 0) return &window.items[i];
  }
  return nullptr;
}

TEST_F(Run51, RegisterWindowShowsAndChangesRegistersAndSfrs) {
  const AgRegisterWindow* window = sim_.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->groupCount, 3u);
  EXPECT_STREQ(window->groups[1].name, "Ports");
  EXPECT_EQ(window->groups[0].displayFlag, 1);
  auto* p1 = const_cast<AgRegisterItem*>(FindItem(*window, "P1"));
  auto* r2 = const_cast<AgRegisterItem*>(FindItem(*window, "R2"));
  auto* pc = const_cast<AgRegisterItem*>(FindItem(*window, "PC"));
  ASSERT_TRUE(p1 && r2 && pc);

  // Each change returns 1 and reaches the chip at once: P1 at direct address 0x90, and R2 as the
  // core reads it.
  AgValue value{};
  value.u32 = 0x3C;
  EXPECT_EQ(window->change(p1, &value), 1);
  value.u32 = 0x9A;
  EXPECT_EQ(window->change(r2, &value), 1);
  sim_.WithCore([](Core& core) {
    EXPECT_EQ(core.ReadDirect(0x90), 0x3C);
    EXPECT_EQ(core.R(2), 0x9A);
  });

  // After a refresh, displaying an item writes its text. PC reads 0x0000 because nothing in this
  // test has run the core.
  window->display(nullptr, AG_REGWIN_REFRESH);
  for (AgRegisterItem* item : {p1, r2, pc}) window->display(item, 0);
  EXPECT_STREQ(p1->text, "0x3c");
  EXPECT_STREQ(r2->text, "0x9a");
  EXPECT_STREQ(pc->text, "0x0000");
  EXPECT_EQ(p1->changed, 1);
  // The same value again: no longer changed, shown again.
  window->display(p1, 0);
  EXPECT_EQ(p1->changed, 0);
  EXPECT_EQ(p1->refreshed, 1);
  window->display(p1, 0);
  EXPECT_EQ(p1->refreshed, 0);
  // A query returns its own code.
  EXPECT_EQ(window->display(nullptr, AG_REGWIN_QUERY), static_cast<int32_t>(AG_REGWIN_QUERY));
}

}  // namespace
}  // namespace nvkit::nvprobe51::testing
