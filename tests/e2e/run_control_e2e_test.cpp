// Run control through the driver's layers against the simulated adapter and Cortex-M0 running
// the blinky firmware: breakpoints in flash (FPB comparators) and RAM (BKPT), watchpoints on the
// DWT, stepping compared with the core's own steps, a stop from another thread, memory reads
// beside the poll loop and an adapter that stops answering mid-run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <list>
#include <thread>

#include "driver_on_simulator.h"
#include "nvkit/fixtures_paths.h"
#include "run/run_entry.h"

namespace nvkit::e2e {
namespace {

// Addresses in the blinky firmware (checked against its symbols by the first test).
constexpr uint32_t kMarkProgress = 0x7C;
constexpr uint32_t kMain = 0x94;
constexpr uint32_t kLiteralPool = 0x8C;  // data behind MarkProgress, never executed
constexpr uint32_t kLastMarked = 0x20000010;
constexpr uint32_t kLoopCounter = 0x20000014;
// A loop the test writes into RAM: movs r0,#1; adds r0,#1; b adds.
constexpr uint32_t kRamCode = 0x20002000;
const std::vector<uint8_t> kRamLoop{0x01, 0x20, 0x01, 0x30, 0xFD, 0xE7, 0x00, 0xBF};

const char* const kTooManyBreakpoints =
    "This target device does not support all the defined breakpoints!\nPlease reduce the number "
    "of breakpoints and start again.\n";
const char* const kUnsupportedWatch =
    "This target device supports only the following watchpoints:\n     size = 2^n; n = 0..15\n"
    "     start must be 2^n aligned\n     with optional value match\nPlease change the watchpoint "
    "definitions and start again.";

std::vector<uint8_t> Firmware() {
  std::ifstream file(NVKIT_FIXTURE_FIRMWARE_BIN, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class RunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    SimulatorSetup setup;
    setup.options = "-O64";  // caches off: every read goes to the target
    sim_ = std::make_unique<DriverOnSimulator>(setup);
    ASSERT_TRUE(sim_->Target().LoadFlash(0, Firmware()));
    sim_->Target().ResetAndHalt();
    ASSERT_EQ(sim_->Connect(), 0);
    Driver().Session().breakpointHead = &head_;
  }

  nvprobe::Driver& Driver() { return sim_->Driver(); }
  AgStopRecord& Stop() { return sim_->DebugState().stop; }

  AgBreakpoint& Add(uint32_t flags, uint32_t address) {
    AgBreakpoint& bp = records_.emplace_back();
    bp.flags = flags | AG_BP_ENABLED;
    bp.address = address;
    bp.count = 1;
    bp.number = static_cast<uint16_t>(records_.size());
    AgBreakpoint* previous = nullptr;
    for (AgBreakpoint& record : records_) {
      record.previous = previous;
      if (previous != nullptr) previous->next = &record;
      previous = &record;
    }
    head_ = &records_.front();
    return bp;
  }
  AgBreakpoint& Break(uint32_t address) { return Add(AG_BP_EXECUTION, address); }
  AgBreakpoint& Watch(uint32_t address, uint32_t size, uint16_t kind) {
    AgBreakpoint& bp = Add(AG_BP_ACCESS, address);
    bp.accessSize = size;
    bp.accessKind = kind;
    return bp;
  }

  void Run(uint32_t type = AG_GO_RUN, uint32_t* address = nullptr) {
    nvprobe::GoStep(Driver(), type, 0, address);
    sim_->Pump();
  }
  uint32_t Pc() {
    uint32_t pc = 0;
    EXPECT_TRUE(sim_->Target().ReadCoreRegister(15, pc));
    return pc;
  }
  uint32_t TargetWord(uint32_t address) {
    std::array<uint8_t, 4> bytes{};
    EXPECT_TRUE(sim_->Target().ReadMemory(address, bytes));
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  void StartInRam() {
    ASSERT_TRUE(sim_->Target().WriteMemory(kRamCode, kRamLoop));
    ASSERT_TRUE(sim_->Target().WriteCoreRegister(15, kRamCode));
    Driver().InvalidateCaches();
  }

  std::unique_ptr<DriverOnSimulator> sim_;
  std::list<AgBreakpoint> records_;
  AgBreakpoint* head_ = nullptr;
};

TEST_F(RunControl, TheDebugUnitsAreFoundThroughTheRomTable) {
  ASSERT_TRUE(Driver().FindDebugUnits());
  const nvprobe::DebugUnits& units = Driver().Run().units;
  EXPECT_EQ(units.CoreName(), "Cortex-M0 r0p0");
  EXPECT_EQ(units.scsBase, 0xE000E000u);
  EXPECT_EQ(units.dwtBase, 0xE0001000u);
  EXPECT_EQ(units.fpbBase, 0xE0002000u);
  EXPECT_EQ(units.itmBase, 0u);
  EXPECT_EQ(units.tpiuBase, 0u);
  EXPECT_EQ(units.fpbComparators, 4u);
  EXPECT_EQ(units.dwtComparators, 2u);
}

TEST_F(RunControl, FlashBreakpointStopsAtTheFunctionWithItsNumber) {
  Break(kMarkProgress).number = 7;
  Run();
  EXPECT_EQ(Pc(), kMarkProgress);
  EXPECT_EQ(Stop().cause, AG_STOP_BREAKPOINT);
  EXPECT_EQ(Stop().breakpointNumber, 7);
  EXPECT_EQ(Stop().pc, kMarkProgress);
  EXPECT_EQ(sim_->ProgramCounter(), kMarkProgress);
  EXPECT_EQ(TargetWord(kLoopCounter), 0x100u);
}

// The IDE's side of a breakpoint command: records each command text; the second one asks for a
// stop, as a user would after watching the output.
class RunControlCommands : public RunControl {
 protected:
  static intptr_t Notify(uint32_t code, void* argument) {
    if (code != AG_NOTIFY_RUN_COMMAND) return forward_(code, argument);
    commands_.emplace_back(static_cast<const char*>(argument));
    if (commands_.size() == 2) session_->stopRequest = true;
    return 0;
  }
  void Intercept() {
    commands_.clear();
    session_ = &Driver().Session();
    forward_ = session_->notify;
    session_->notify = &Notify;
  }
  static inline std::vector<std::string> commands_;
  static inline nvprobe::SessionState* session_ = nullptr;
  static inline AgNotifyFn forward_ = nullptr;
};

TEST_F(RunControlCommands, ACommandTextRunsAtEveryHitAndTheTargetRunsOn) {
  Intercept();
  Break(kMarkProgress).command = "LOG hit";
  Run();
  EXPECT_EQ(commands_, (std::vector<std::string>{"LOG hit", "LOG hit"}));
  EXPECT_TRUE(sim_->Target().IsHalted());
  EXPECT_GE(TargetWord(kLoopCounter), 0x200u) << "the target ran on after the first hit";
}

TEST_F(RunControl, CountThreeLetsTwoHitsPassAndStopsAtTheThird) {
  Break(kMarkProgress).count = 3;
  Run();
  EXPECT_EQ(Pc(), kMarkProgress);
  EXPECT_EQ(TargetWord(kLoopCounter), 0x300u);
}

TEST_F(RunControl, ARunStartedOnABreakpointStepsOverIt) {
  Break(kMarkProgress);
  Run();
  ASSERT_EQ(TargetWord(kLoopCounter), 0x100u);
  Run();
  EXPECT_EQ(Pc(), kMarkProgress);
  EXPECT_EQ(TargetWord(kLoopCounter), 0x200u);
}

TEST_F(RunControl, RunToAnAddressStopsThereAndLeavesNoTemporaryBehind) {
  uint32_t until = kMarkProgress + 4;
  Run(AG_GO_UNTIL, &until);
  EXPECT_EQ(Pc(), until);
  EXPECT_EQ(TargetWord(0xE0002008), 0u) << "comparator left armed";
}

TEST_F(RunControl, FiveFlashBreakpointsAreRefusedWithoutStartingTheTarget) {
  for (uint32_t i = 0; i < 5; ++i) Break(kMarkProgress + 2 * i);
  Run();
  EXPECT_EQ(sim_->BoxTexts(), std::vector<std::string>{kTooManyBreakpoints});
  EXPECT_NE(sim_->DebugState().runFlags & AG_RUN_BREAKPOINTS_NOT_PLACED, 0u);
  EXPECT_TRUE(sim_->Target().IsHalted());
  EXPECT_EQ(TargetWord(kLoopCounter), 0u);
}

TEST_F(RunControl, RamBreakpointIsABkptRestoredAtTheHalt) {
  StartInRam();
  Break(kRamCode + 2);
  Run();
  EXPECT_EQ(Pc(), kRamCode + 2);
  EXPECT_EQ(Stop().cause, AG_STOP_BREAKPOINT);
  std::vector<uint8_t> code(kRamLoop.size());
  ASSERT_TRUE(sim_->Target().ReadMemory(kRamCode, code));
  EXPECT_EQ(code, kRamLoop);
  EXPECT_EQ(records_.front().softwareKind, AG_SWBP_NONE);
}

TEST_F(RunControl, WithARamBreakpointAFlashOneFallsBackToAComparator) {
  Break(0x20003000);  // never reached; makes every breakpoint try BKPT first
  Break(kMarkProgress);
  Run();
  EXPECT_EQ(Pc(), kMarkProgress);
  EXPECT_TRUE(sim_->BoxTexts().empty());
  EXPECT_EQ(TargetWord(kMarkProgress), 0x4A044B03u) << "flash code changed";
}

TEST_F(RunControl, WriteWatchpointStopsRightAfterTheWritingInstruction) {
  uint32_t main = kMain;  // past the start-up code, which zeroes the variable too
  Run(AG_GO_UNTIL, &main);
  ASSERT_EQ(Pc(), kMain);
  Watch(kLastMarked, 4, AG_ACCESS_WRITE).number = 4;
  Run();
  // The DWT halts once the store at 0x80 has completed.
  EXPECT_EQ(Pc(), 0x82u);
  EXPECT_EQ(Stop().cause, AG_STOP_OTHER_WATCH);
  EXPECT_EQ(Stop().breakpointNumber, 4);
  EXPECT_EQ(TargetWord(kLastMarked), 0x100u);
}

// Two watchpoints on two comparators: the one whose comparator matched is named, also when the
// other one comes first in the list and counts hits.
struct TwoWatches {
  const char* name;
  uint32_t firstCount;
};

class RunControlTwoWatches : public RunControl, public ::testing::WithParamInterface<TwoWatches> {};

TEST_P(RunControlTwoWatches, TheStopNamesTheWatchpointWhoseComparatorMatched) {
  uint32_t main = kMain;
  Run(AG_GO_UNTIL, &main);
  ASSERT_EQ(Pc(), kMain);
  AgBreakpoint& neverRead = Watch(kRamBase, 4, AG_ACCESS_READ);  // pattern[0] is only written
  neverRead.number = 7;
  neverRead.count = GetParam().firstCount;
  Watch(kLoopCounter, 4, AG_ACCESS_READ_WRITE).number = 8;
  Run();
  EXPECT_EQ(Stop().cause, AG_STOP_OTHER_WATCH);
  EXPECT_EQ(Stop().breakpointNumber, 8);
  EXPECT_EQ(neverRead.count, GetParam().firstCount) << "a hit was counted on the wrong watchpoint";
  // The first access to the loop counter is main's read of it.
  EXPECT_LT(TargetWord(kLoopCounter), 2u);
}

INSTANTIATE_TEST_SUITE_P(Counts, RunControlTwoWatches,
                         ::testing::Values(TwoWatches{"FirstStopsAtOnce", 1},
                                           TwoWatches{"FirstCountsThree", 3}),
                         [](const auto& test) { return std::string(test.param.name); });

struct RefusedWatch {
  uint32_t address;
  uint32_t size;
};

class RunControlRefusedWatch : public RunControl,
                               public ::testing::WithParamInterface<RefusedWatch> {};

TEST_P(RunControlRefusedWatch, IsRefusedWithTheWatchpointMessage) {
  Watch(GetParam().address, GetParam().size, AG_ACCESS_WRITE);
  Run();
  EXPECT_EQ(sim_->BoxTexts(), std::vector<std::string>{kUnsupportedWatch});
  EXPECT_EQ(TargetWord(kLoopCounter), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RunControlRefusedWatch,
                         ::testing::Values(RefusedWatch{kLastMarked, 3},
                                           RefusedWatch{kLastMarked + 2, 4},
                                           RefusedWatch{kLastMarked, 0},
                                           RefusedWatch{kLastMarked, 0x10000}));

TEST_F(RunControl, MoreWatchpointsThanComparatorsAreRefused) {
  for (uint32_t i = 0; i < 3; ++i) Watch(kLastMarked + 4 * i, 4, AG_ACCESS_WRITE);
  Run();
  ASSERT_EQ(sim_->BoxTexts().size(), 1u);
  EXPECT_EQ(sim_->BoxTexts()[0].rfind("This target device does not support all the defined "
                                      "watchpoints!",
                                      0),
            0u);
}

// The core stepped by itself from the same state gives the sequence the driver must report.
TEST_F(RunControl, SteppingFollowsThePcSequenceTheCoreExecutes) {
  constexpr int kSteps = 12;
  auto reference = sim::CortexMTarget::Create(sim::CortexMConfig{});
  ASSERT_TRUE(reference);
  ASSERT_TRUE(reference->LoadFlash(0, Firmware()));
  reference->ResetAndHalt();
  std::vector<uint32_t> expected;
  std::vector<uint32_t> reported;
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_TRUE(reference->Step());
    uint32_t pc = 0;
    ASSERT_TRUE(reference->ReadCoreRegister(15, pc));
    expected.push_back(pc);
    nvprobe::GoStep(Driver(), AG_GO_STEP, 1, nullptr);
    reported.push_back(sim_->ProgramCounter());
  }
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(Stop().cause, AG_STOP_BREAKPOINT);
  EXPECT_EQ(Stop().breakpointNumber, -1);
}

TEST_F(RunControl, StepCountZeroFillsTheStopRecordWithoutStepping) {
  const uint32_t before = Pc();
  nvprobe::GoStep(Driver(), AG_GO_STEP, 0, nullptr);
  EXPECT_EQ(Pc(), before);
  EXPECT_EQ(Stop().cause, AG_STOP_BREAKPOINT);
  EXPECT_EQ(Stop().pc, before);
}

TEST_F(RunControl, StopRequestFromAnotherThreadHaltsTheRunWhileMemoryIsRead) {
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  uint32_t previous = 0;
  int reads = 0;
  for (int i = 0; i < 20; ++i) {
    const MemoryResult read = ReadMemory(Driver(), AG_MEM_READ, kLoopCounter, 4);
    ASSERT_EQ(read.result, AG_MEM_OK);
    const uint32_t value = read.bytes[0] | read.bytes[1] << 8 | read.bytes[2] << 16 |
                           static_cast<uint32_t>(read.bytes[3]) << 24;
    EXPECT_GE(value, previous);
    previous = value;
    ++reads;
  }
  nvprobe::GoStep(Driver(), AG_GO_STOP, 0, nullptr);
  run.join();
  sim_->Pump();
  EXPECT_TRUE(sim_->Target().IsHalted());
  EXPECT_EQ(Stop().cause, AG_STOP_REQUESTED);
  EXPECT_EQ(Stop().pc, Pc());
  EXPECT_FALSE(Driver().Session().running);
  EXPECT_EQ(sim_->SessionClosedMessages(), 0);
  EXPECT_EQ(reads, 20);
}

TEST_F(RunControl, TwoHalfwordsOfOneWordShareOneComparatorWhileArmed) {
  Break(kLiteralPool);
  Break(kLiteralPool + 2);
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  const uint32_t first = TargetWord(0xE0002008);
  const uint32_t second = TargetWord(0xE000200C);
  nvprobe::GoStep(Driver(), AG_GO_STOP, 0, nullptr);
  run.join();
  EXPECT_EQ(first, 0xC0000000u | kLiteralPool | 1u);
  EXPECT_EQ(second & 1u, 0u);
  EXPECT_EQ(TargetWord(0xE0002008), 0u) << "comparator left armed after the halt";
}

TEST_F(RunControl, ConditionalBreakpointsAreRefused) {
  Add(AG_BP_CONDITIONAL, kMarkProgress);
  Run();
  ASSERT_EQ(sim_->BoxTexts().size(), 1u);
  EXPECT_EQ(sim_->BoxTexts()[0].rfind("This target device does not support conditional", 0), 0u);
  EXPECT_EQ(TargetWord(kLoopCounter), 0u);
}

// While the target runs, a breakpoint set through AG_BpInfo takes effect at once, and the IDE's
// question whether a new record may be accepted is answered with the executing status.
TEST_F(RunControl, BreakpointSetWhileRunningStopsTheRunAndAcceptIsRefused) {
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  AgBreakpoint& bp = Break(kMarkProgress);
  EXPECT_EQ(nvprobe::BreakFunction(Driver(), AG_BREAK_ACCEPT, &bp.address, &bp), AG_BREAK_REFUSED);
  uint32_t address = kMarkProgress;
  const uint32_t word = nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &address);
  run.join();
  sim_->Pump();
  EXPECT_EQ(word & AG_ATTR_BP_MASK, uint32_t{AG_ATTR_BP_ENABLED});
  EXPECT_EQ(Pc(), kMarkProgress);
  EXPECT_EQ(Stop().cause, AG_STOP_BREAKPOINT);
  EXPECT_EQ(sim_->Lines(), std::vector<std::string>{"Not possible while target is executing\n"});
}

// The run thread clears the memory image's valid bits at every halt while the IDE changes
// breakpoint bits in the same attribute bytes (run under ThreadSanitizer too): each change is
// made whole, and the last one holds.
TEST_F(RunControl, BreakpointBitsChangeBesideTheRunsCacheInvalidations) {
  Break(kMarkProgress).count = 1000000;  // a halt and a step over it every 256 loops
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  uint32_t address = kLiteralPool;  // no execution record: only its attribute bits change
  for (int i = 0; i < 400; ++i) {
    nvprobe::BreakpointInfo(Driver(), i % 2 == 0 ? AG_BPINFO_SET : AG_BPINFO_DISABLE, &address);
  }
  nvprobe::GoStep(Driver(), AG_GO_STOP, 0, nullptr);
  run.join();
  EXPECT_FALSE(Driver().Fatal());
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &address),
            static_cast<uint32_t>(AG_ATTR_BP_DISABLED));
}

struct LostAdapter {
  const char* name;
  sim::FaultAction action;
};

class RunControlLostAdapter : public RunControl,
                              public ::testing::WithParamInterface<LostAdapter> {};

TEST_P(RunControlLostAdapter, EndsTheRunAndTheSessionWithoutABreakpointStop) {
  Break(kMarkProgress).count = 1000000;  // would keep the run going for a long time
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  sim_->AddFault(sim::ReportKind::Output, 1, GetParam().action);
  run.join();
  sim_->Pump();
  EXPECT_TRUE(Driver().Fatal());
  EXPECT_EQ(sim_->SessionClosedMessages(), 1);
  EXPECT_FALSE(Driver().Session().running);
  EXPECT_NE(Stop().cause, AG_STOP_BREAKPOINT);
}

INSTANTIATE_TEST_SUITE_P(Faults, RunControlLostAdapter,
                         ::testing::Values(LostAdapter{"StopsAnswering",
                                                       sim::FaultAction::StopAnswering},
                                           LostAdapter{"Unplugged", sim::FaultAction::Disconnect}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nvkit::e2e

namespace nvkit::e2e {
namespace {

// AG_BpInfo on a halted target, one call after the other: the breakpoint bits of the attribute
// word the IDE reads back after each (query types 1 and 7 agree), and type 12.
TEST_F(RunControl, BreakpointInfoStepsThroughTheAttributeWord) {
  uint32_t nowhere = 0x30000000;  // no attribute page
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &nowhere), AG_ATTR_NO_PAGE);
  struct Change {
    uint32_t type;
    uint32_t bits;  // the breakpoint bits afterwards
  };
  const Change changes[] = {{AG_BPINFO_SET, AG_ATTR_BP_ENABLED},
                            {AG_BPINFO_DISABLE, AG_ATTR_BP_DISABLED},
                            {AG_BPINFO_DISABLE, AG_ATTR_BP_DISABLED},
                            {AG_BPINFO_ENABLE, AG_ATTR_BP_ENABLED},
                            {AG_BPINFO_KILL, 0},
                            {AG_BPINFO_ENABLE, 0}};
  uint32_t address = kMarkProgress;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.type);
    nvprobe::BreakpointInfo(Driver(), change.type, &address);
    EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &address) & AG_ATTR_BP_MASK,
              change.bits);
    EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY2, &address) & AG_ATTR_BP_MASK,
              change.bits);
  }
  nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &address);
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_NEEDS_HARDWARE, &address), 1u);
  uint32_t plain = kMain;
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_NEEDS_HARDWARE, &plain), 0u);
  EXPECT_TRUE(sim_->BoxTexts().empty());
}

// Disable all counts the enabled execution records and clears their enabled flag; kill all
// counts every execution record. Watchpoints are left alone.
TEST_F(RunControl, DisableAllAndKillAllCountTheExecutionRecords) {
  uint32_t first = kMarkProgress;
  uint32_t second = kMain;
  Break(kMarkProgress);
  Break(kMain);
  AgBreakpoint& off = Break(kLiteralPool);
  off.flags &= ~uint32_t{AG_BP_ENABLED};
  AgBreakpoint& watch = Watch(kLastMarked, 4, AG_ACCESS_WRITE);
  nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &first);
  nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &second);
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_DISABLE_ALL, nullptr), 2u);
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &first) & AG_ATTR_BP_MASK,
            uint32_t{AG_ATTR_BP_DISABLED});
  EXPECT_EQ(records_.front().flags & AG_BP_ENABLED, 0u);
  EXPECT_NE(watch.flags & AG_BP_ENABLED, 0u);
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_KILL_ALL, nullptr), 3u);
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &second) & AG_ATTR_BP_MASK, 0u);
  EXPECT_TRUE(sim_->BoxTexts().empty());
}

// While the target runs, AG_BreakFunc places an added breakpoint at once (the run stops there);
// one added and deleted during a run is taken out again without a word and the run goes on.
TEST_F(RunControl, BreakFunctionChangesTakeEffectWhileRunning) {
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  AgBreakpoint& never = Break(kLiteralPool);  // data: never executed
  EXPECT_EQ(nvprobe::BreakFunction(Driver(), AG_BREAK_ADDED, &never.address, &never), &never);
  never.flags &= ~uint32_t{AG_BP_ENABLED};
  EXPECT_EQ(nvprobe::BreakFunction(Driver(), AG_BREAK_DELETED, &never.address, &never), &never);
  uint32_t literal = kLiteralPool;
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &literal) & AG_ATTR_BP_MASK, 0u);
  EXPECT_TRUE(Driver().Session().running) << "the run went on";
  AgBreakpoint& bp = Break(kMarkProgress);
  EXPECT_EQ(nvprobe::BreakFunction(Driver(), AG_BREAK_ADDED, &bp.address, &bp), &bp);
  run.join();
  sim_->Pump();
  EXPECT_EQ(Pc(), kMarkProgress);
  EXPECT_EQ(Stop().cause, AG_STOP_BREAKPOINT);
  EXPECT_FALSE(Driver().Fatal());
  EXPECT_TRUE(sim_->BoxTexts().empty());
  EXPECT_TRUE(sim_->Lines().empty()) << ::testing::PrintToString(sim_->Lines());
}

}  // namespace
}  // namespace nvkit::e2e

namespace nvkit::e2e {
namespace {

const char* const kConditionalRefused =
    "This target device does not support conditional breakpoints!\nPlease remove all conditional "
    "breakpoints and start again.";
const char* const kTooManyWatchpoints =
    "This target device does not support all the defined watchpoints!\nPlease reduce the number "
    "of watchpoints and start again.";
const char* const kNotWhileExecuting =
    "Operation not possible while the target device is executing.\nPlease stop the target to "
    "perform this operation.\n";
const char* const kDisableAllFailed =
    "It was not possible to disable all breakpoints.\nPlease stop the target to perform this "
    "operation.\n";
const char* const kKillAllFailed =
    "It was not possible to kill all breakpoints.\nPlease stop the target to perform this "
    "operation.\n";
const char* const kExecutingLine = "Not possible while target is executing\n";
constexpr uint32_t kSystemSpace = 0xE0000100;
constexpr uint32_t kFpComp0 = 0xE0002008;
constexpr uint32_t kComparatorCommand = 0x8008;

void ExpectOneErrorBox(DriverOnSimulator& sim, const char* text) {
  const auto boxes = sim.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, "Debugger - Cortex-M Error");
  EXPECT_EQ(boxes[0].style, uint32_t{platform::MB_OK | platform::MB_ICONERROR});
}

// A run the breakpoints cannot be placed for: refused with the message that says why, the target
// not started, nothing left in target memory.
struct Planned {
  uint32_t kind;
  uint32_t address;
  uint32_t size = 0;  // of an access breakpoint
};

struct RefusedRun {
  const char* name;
  std::vector<Planned> breakpoints;
  const char* text;
};
void PrintTo(const RefusedRun& run, std::ostream* out) {
  *out << run.name;
}

class RunControlRefusedRun : public RunControl, public ::testing::WithParamInterface<RefusedRun> {};

TEST_P(RunControlRefusedRun, ShowsWhyAndLeavesTheTargetAsItWas) {
  ASSERT_TRUE(sim_->Target().WriteMemory(kRamCode, kRamLoop));
  for (const Planned& planned : GetParam().breakpoints) {
    AgBreakpoint& bp = Add(planned.kind, planned.address);
    bp.accessSize = planned.size;
    bp.accessKind = AG_ACCESS_WRITE;
  }
  Run();
  ExpectOneErrorBox(*sim_, GetParam().text);
  EXPECT_NE(sim_->DebugState().runFlags & AG_RUN_BREAKPOINTS_NOT_PLACED, 0u);
  EXPECT_TRUE(sim_->Target().IsHalted());
  EXPECT_EQ(TargetWord(kLoopCounter), 0u) << "the target ran";
  std::vector<uint8_t> code(kRamLoop.size());
  ASSERT_TRUE(sim_->Target().ReadMemory(kRamCode, code));
  EXPECT_EQ(code, kRamLoop) << "a software breakpoint was left in RAM";
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(TargetWord(kFpComp0 + 4 * i), 0u) << i;
  EXPECT_TRUE(sim_->Lines().empty()) << ::testing::PrintToString(sim_->Lines());
  EXPECT_FALSE(Driver().Fatal());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RunControlRefusedRun,
    ::testing::Values(
        RefusedRun{"Conditional", {{AG_BP_CONDITIONAL, kMarkProgress}}, kConditionalRefused},
        RefusedRun{"ThreeWatchpointsOnTwoComparators",
                   {{AG_BP_ACCESS, kLastMarked, 4},
                    {AG_BP_ACCESS, kLastMarked + 4, 4},
                    {AG_BP_ACCESS, kLastMarked + 8, 4}},
                   kTooManyWatchpoints},
        RefusedRun{"WatchpointOfSizeThree", {{AG_BP_ACCESS, kLastMarked, 3}}, kUnsupportedWatch},
        RefusedRun{"FiveInFlash",
                   {{AG_BP_EXECUTION, 0x1000},
                    {AG_BP_EXECUTION, 0x1004},
                    {AG_BP_EXECUTION, 0x1008},
                    {AG_BP_EXECUTION, 0x100C},
                    {AG_BP_EXECUTION, 0x1010}},
                   kTooManyBreakpoints},
        // Neither a BKPT nor a comparator can go there.
        RefusedRun{"InSystemSpace", {{AG_BP_EXECUTION, kSystemSpace}}, kTooManyBreakpoints},
        // The RAM one was placed first and is taken out again.
        RefusedRun{"InSystemSpaceAfterOneInRam",
                   {{AG_BP_EXECUTION, kRamCode + 2}, {AG_BP_EXECUTION, kSystemSpace}},
                   kTooManyBreakpoints}),
    [](const auto& test) { return std::string(test.param.name); });

// A breakpoint change while the target runs that cannot reach the target: all four flash
// comparators are taken, or the adapter refuses the comparator command. The change is undone,
// the user is told, the run goes on, and the halt leaves no comparator armed.
enum class Entry { BpInfo, BreakFunc };

struct RefusedChange {
  const char* name;
  Entry entry;
  uint32_t type;
  bool onTheFifth;  // the change names the fifth breakpoint (no comparator left), else the first
  bool refuseComparator;
  const char* box;   // the message box, or null
  const char* line;  // the output line, or null
  uint32_t bitsAfter;
};
void PrintTo(const RefusedChange& change, std::ostream* out) {
  *out << change.name;
}

class RunControlRefusedChange : public RunControl,
                                public ::testing::WithParamInterface<RefusedChange> {
 protected:
  static constexpr uint32_t kFirst = 0x1000;  // past the firmware: never executed
  static constexpr uint32_t kFifth = 0x1010;
};

TEST_P(RunControlRefusedChange, IsUndoneAndTheUserIsTold) {
  const RefusedChange& c = GetParam();
  for (uint32_t address = kFirst; address < kFifth; address += 4) {
    Break(address);
    nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &address);
  }
  AgBreakpoint& fifth = Break(kFifth);
  uint32_t fifthAddress = kFifth;
  nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &fifthAddress);
  nvprobe::BreakpointInfo(Driver(), AG_BPINFO_DISABLE, &fifthAddress);
  fifth.flags &= ~uint32_t{AG_BP_ENABLED};

  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  if (c.refuseComparator) {
    sim_->AddCommandFault({"Refuse", sim::ReportKind::Output, sim::FaultAction::Refuse},
                          kComparatorCommand);
  }
  AgBreakpoint& named = c.onTheFifth ? fifth : records_.front();
  uint32_t address = named.address;
  if (c.entry == Entry::BpInfo) {
    nvprobe::BreakpointInfo(Driver(), c.type, &address);
  } else {
    if (c.type == AG_BREAK_ADDED) named.flags |= AG_BP_ENABLED;
    EXPECT_EQ(nvprobe::BreakFunction(Driver(), c.type, &address, &named), &named);
  }
  const uint32_t bits = nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &address);
  EXPECT_TRUE(Driver().Session().running) << "the run ended";
  nvprobe::GoStep(Driver(), AG_GO_STOP, 0, nullptr);
  run.join();
  sim_->Pump();

  EXPECT_EQ(bits, c.bitsAfter);
  if (c.box != nullptr) {
    ExpectOneErrorBox(*sim_, c.box);
  } else {
    EXPECT_TRUE(sim_->BoxTexts().empty()) << ::testing::PrintToString(sim_->BoxTexts());
  }
  EXPECT_EQ(sim_->Lines(),
            c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  EXPECT_EQ(Stop().cause, AG_STOP_REQUESTED);
  EXPECT_FALSE(Driver().Fatal());
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(TargetWord(kFpComp0 + 4 * i), 0u) << "comparator " << i << " left armed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RunControlRefusedChange,
    ::testing::Values(RefusedChange{"SetWithNoComparatorLeft", Entry::BpInfo, AG_BPINFO_SET, true,
                                    false, kNotWhileExecuting, nullptr, AG_ATTR_BP_DISABLED},
                      RefusedChange{"EnableWithNoComparatorLeft", Entry::BpInfo, AG_BPINFO_ENABLE,
                                    true, false, kNotWhileExecuting, nullptr, AG_ATTR_BP_DISABLED},
                      RefusedChange{"DisableRefusedByTheAdapter", Entry::BpInfo, AG_BPINFO_DISABLE,
                                    false, true, kNotWhileExecuting, nullptr, AG_ATTR_BP_ENABLED},
                      RefusedChange{"KillRefusedByTheAdapter", Entry::BpInfo, AG_BPINFO_KILL, false,
                                    true, kNotWhileExecuting, nullptr, AG_ATTR_BP_ENABLED},
                      RefusedChange{"DisableAllRefusedByTheAdapter", Entry::BpInfo,
                                    AG_BPINFO_DISABLE_ALL, false, true, kDisableAllFailed, nullptr,
                                    AG_ATTR_BP_ENABLED},
                      RefusedChange{"KillAllRefusedByTheAdapter", Entry::BpInfo, AG_BPINFO_KILL_ALL,
                                    false, true, kKillAllFailed, nullptr, AG_ATTR_BP_ENABLED},
                      RefusedChange{"AddedWithNoComparatorLeft", Entry::BreakFunc, AG_BREAK_ADDED,
                                    true, false, nullptr, kExecutingLine, AG_ATTR_BP_DISABLED},
                      RefusedChange{"DeletedRefusedByTheAdapter", Entry::BreakFunc,
                                    AG_BREAK_DELETED, false, true, nullptr, kExecutingLine,
                                    AG_ATTR_BP_ENABLED}),
    [](const auto& test) { return std::string(test.param.name); });

// The IDE clears a record's enabled flag before it tells the driver; the breakpoint must leave
// the target all the same, or the run would stop at a breakpoint the user switched off.
TEST_F(RunControl, ABreakpointDisabledWhileRunningLeavesTheTarget) {
  AgBreakpoint& bp = Break(kLiteralPool);  // data: never executed
  uint32_t address = kLiteralPool;
  nvprobe::BreakpointInfo(Driver(), AG_BPINFO_SET, &address);
  std::thread run([&] { nvprobe::GoStep(Driver(), AG_GO_RUN, 0, nullptr); });
  ASSERT_TRUE(WaitUntilRunning(*sim_));
  const uint32_t armed = TargetWord(kFpComp0);
  bp.flags &= ~uint32_t{AG_BP_ENABLED};
  nvprobe::BreakFunction(Driver(), AG_BREAK_CHANGED, &address, &bp);
  const uint32_t afterDisable = TargetWord(kFpComp0);
  nvprobe::GoStep(Driver(), AG_GO_STOP, 0, nullptr);
  run.join();
  EXPECT_NE(armed & 1u, 0u);
  EXPECT_EQ(afterDisable, 0u) << "the disabled breakpoint is still on its comparator";
  EXPECT_EQ(nvprobe::BreakpointInfo(Driver(), AG_BPINFO_QUERY, &address),
            uint32_t{AG_ATTR_BP_DISABLED});
  EXPECT_TRUE(sim_->BoxTexts().empty());
}

}  // namespace
}  // namespace nvkit::e2e
