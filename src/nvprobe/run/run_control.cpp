#include "run/run_control.h"

#include <thread>

#include "frame/driver.h"
#include "link/commands.h"
#include "platform/message_box.h"
#include "platform/timing.h"
#include "run/breakpoint_analysis.h"
#include "run/breakpoint_placement.h"
#include "settings/window_positions.h"

namespace nvkit::nvprobe {
namespace {

using Clock = std::chrono::steady_clock;

enum class Verdict { kContinue, kStopNoBreakpoint, kStopBreakpoint, kStop };

// Registers and cached memory are stale after every step, halt and end of a run (the program
// changed RAM); the IDE's PC follows.
bool RefreshPcAndXpsr(Driver& driver) {
  driver.InvalidateCaches();
  return FillRegisters(driver, kMaskPcXpsr) == 0;
}

uint32_t CurrentPc(Driver& driver) {
  return driver.Registers().core.r[15];
}

void FillStopRecord(Driver& driver, int16_t cause, int16_t number, uint32_t word) {
  AgDebugState* state = driver.Session().debugState;
  if (state == nullptr) return;
  const uint32_t pc = CurrentPc(driver);
  state->stop = AgStopRecord{pc, cause, number, pc, word};
}

void FillPlainStop(Driver& driver) {
  FillStopRecord(driver, driver.Session().stopRequest ? AG_STOP_REQUESTED : AG_STOP_BREAKPOINT, -1,
                 0);
}

int16_t StopCause(const AgBreakpoint& bp) {
  if (Kind(bp) != AG_BP_ACCESS) return AG_STOP_BREAKPOINT;
  return bp.accessKind == AG_ACCESS_READ ? AG_STOP_READ_WATCH : AG_STOP_OTHER_WATCH;
}

// The halt reason: DFSR and the DWT comparators' MATCHED bits (reading FUNCTION clears them).
// Any failed read makes it 0. DFSR is cleared for the next halt.
uint32_t ReadHaltStatus(Driver& driver) {
  RunBookkeeping& run = driver.Run();
  const DebugUnits& units = run.units;
  if (units.scsBase == 0) return 0;
  uint32_t status = 0;
  if (ReadTargetWord(driver, units.DfsrAddress(), status) != 0) return 0;
  for (uint32_t i = 0; i < units.dwtComparators && i < kMaxDwtComparators; ++i) {
    if ((run.dwt.traceMask & (1u << i)) != 0) continue;
    const uint32_t address =
        units.dwtBase + debugregs::kDwtFunctionOffset + i * debugregs::kDwtComparatorStride;
    if (ReadTargetWord(driver, address, run.dwt.function[i]) != 0) return 0;
  }
  WriteTargetWord(driver, units.DfsrAddress(), debugregs::kDfsrAll);
  return status;
}

bool Matches(const AgBreakpoint& bp, uint32_t status, uint32_t pc) {
  if (!Enabled(bp)) return false;
  if (Kind(bp) == AG_BP_ACCESS) return (status & debugregs::kDfsrDwtTrap) != 0;
  return Kind(bp) == AG_BP_EXECUTION && (status & debugregs::kDfsrBkpt) != 0 && bp.address == pc;
}

// A hit on `bp`: the stop record, then its count and command text decide.
Verdict Hit(Driver& driver, AgBreakpoint& bp) {
  FillStopRecord(driver, StopCause(bp), static_cast<int16_t>(bp.number), bp.stopWord);
  if (bp.count > 1) {
    --bp.count;
    return Verdict::kContinue;
  }
  SessionState& session = driver.Session();
  if (bp.command == nullptr || session.notify == nullptr) return Verdict::kStopBreakpoint;
  session.running = false;
  session.notify(AG_NOTIFY_RUN_COMMAND, const_cast<char*>(bp.command));
  session.running = true;
  return Verdict::kContinue;
}

// Under the placement lock: a breakpoint change while running may replace the analysed list.
Verdict EvaluateHalt(Driver& driver, uint32_t status) {
  std::lock_guard lock(driver.Run().placement);
  constexpr uint32_t kPlainHalt =
      debugregs::kDfsrHalted | debugregs::kDfsrVCatch | debugregs::kDfsrExternal;
  if ((status & kPlainHalt) != 0) return Verdict::kStop;
  const uint32_t pc = CurrentPc(driver);
  for (AgBreakpoint* bp : driver.Run().analysed) {
    if (Matches(*bp, status, pc)) return Hit(driver, *bp);
  }
  FillPlainStop(driver);
  return Verdict::kStopNoBreakpoint;
}

void RefreshWindowsWhileRunning(Driver& driver) {
  AgDebugState* state = driver.Session().debugState;
  if (!driver.Run().updateWhileRunning || state == nullptr ||
      (state->refreshWhileRunning & 1) == 0) {
    return;
  }
  driver.UpdateAllHandOver()();
  if (state->service != nullptr) {
    state->service(AG_SERVICE_REFRESH, reinterpret_cast<void*>(uintptr_t{AG_REFRESH_WINDOWS}));
  }
}

// Stop, then wait (bounded) until the adapter reports the core halted.
bool Halt(Driver& driver) {
  AdapterLink& link = driver.Link();
  if (!Stop(link)) return false;
  const Clock::time_point limit = Clock::now() + kHaltWaitLimit;
  while (true) {
    if (!QueryStatus(link)) return false;
    if (link.RunningWord() != 1) return true;
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(kHaltPollInterval);
  }
}

// Go, then poll until the core halts or a stop is requested; false when the adapter failed.
bool GoAndPoll(Driver& driver) {
  AdapterLink& link = driver.Link();
  SessionState& session = driver.Session();
  Go(link);
  Clock::time_point lastPoll = Clock::now();
  while (link.RunningWord() == 1) {
    if (session.stopRequest) {
      if (!Halt(driver)) return false;
      break;
    }
    if (Clock::now() - lastPoll >= kRunPollInterval) {
      if (!QueryStatus(link)) return false;
      lastPoll = Clock::now();
      RefreshWindowsWhileRunning(driver);
      continue;
    }
    std::this_thread::sleep_for(kStopRequestCheck);
  }
  return RefreshPcAndXpsr(driver);
}

bool BreakpointAtPc(Driver& driver) {
  std::lock_guard lock(driver.Run().placement);
  const uint32_t pc = CurrentPc(driver);
  for (const AgBreakpoint* bp : driver.Run().analysed) {
    if (Enabled(*bp) && Kind(*bp) == AG_BP_EXECUTION && bp->address == pc) return true;
  }
  return false;
}

// A run starting on a breakpoint first steps over it; true when the run goes on.
bool StepOverBreakpoint(Driver& driver) {
  if (!SingleStep(driver.Link()) || !RefreshPcAndXpsr(driver)) {
    driver.SetFatal();
    return false;
  }
  return EvaluateHalt(driver, debugregs::kDfsrBkpt) != Verdict::kStopBreakpoint && !driver.Fatal();
}

// One go with the breakpoints armed; true when the run goes on.
bool RunOnce(Driver& driver) {
  RunBookkeeping& run = driver.Run();
  {
    std::lock_guard lock(run.placement);
    if (!ArmBreakpoints(driver, run)) return false;
  }
  // Clear stale halt reasons (a step leaves HALTED set) so this halt's own reason is read.
  WriteTargetWord(driver, run.units.DfsrAddress(), debugregs::kDfsrAll);
  run.updateWhileRunning = true;
  const bool polled = GoAndPoll(driver);
  run.updateWhileRunning = false;
  if (!polled) {
    driver.SetFatal();
    return false;
  }
  bool disarmed = false;
  {
    std::lock_guard lock(run.placement);
    disarmed = DisarmBreakpoints(driver, run);
  }
  if (!disarmed || driver.Fatal()) return false;
  if (driver.Session().stopRequest) {
    FillPlainStop(driver);
    return false;
  }
  return EvaluateHalt(driver, ReadHaltStatus(driver)) == Verdict::kContinue;
}

bool AnalyseForRun(Driver& driver, uint32_t temporary) {
  RunBookkeeping& run = driver.Run();
  std::lock_guard lock(run.placement);
  AgBreakpoint* head =
      driver.Session().breakpointHead != nullptr ? *driver.Session().breakpointHead : nullptr;
  run.analysed = AnalysedList(run.temporary, head, temporary);
  const uint32_t dwtFree = run.units.dwtComparators - std::popcount(run.dwt.traceMask);
  const uint32_t result = AnalyseBreakpoints(run.analysed, dwtFree, run.counts);
  if (result == kAnalysisOk) return true;
  driver.ShowMessage(AnalysisMessage(result), kErrorCaption,
                     platform::MB_OK | platform::MB_ICONERROR);
  if (AgDebugState* state = driver.Session().debugState; state != nullptr) {
    state->runFlags |= AG_RUN_BREAKPOINTS_NOT_PLACED;
  }
  return false;
}

}  // namespace

void StepInstructions(Driver& driver, uint32_t count) {
  SessionState& session = driver.Session();
  session.running = true;
  for (uint32_t i = 0; i < count && !session.stopRequest; ++i) {
    if (!SingleStep(driver.Link()) || !RefreshPcAndXpsr(driver)) break;
  }
  AgDebugState* state = session.debugState;
  if (state != nullptr && (state->stop.cause == AG_STOP_NONE || session.stopRequest)) {
    const uint32_t pc = session.pcVariable != nullptr ? *session.pcVariable : CurrentPc(driver);
    state->stop = AgStopRecord{
        pc, static_cast<int16_t>(session.stopRequest ? AG_STOP_REQUESTED : AG_STOP_BREAKPOINT), -1,
        pc, 0};
  }
  session.stopRequest = false;
  session.running = false;
}

void RunUntilStop(Driver& driver, uint32_t temporary) {
  SessionState& session = driver.Session();
  session.running = true;
  if (session.stopRequest) {
    session.stopRequest = false;
  } else if (driver.FindDebugUnits() && AnalyseForRun(driver, temporary)) {
    while (!session.stopRequest && !driver.Fatal()) {
      const bool goOn = BreakpointAtPc(driver) ? StepOverBreakpoint(driver) : RunOnce(driver);
      if (!goOn) break;
    }
  }
  if (driver.Fatal()) {
    // A run ended by a lost adapter is no stop at a breakpoint, whatever an earlier hit wrote.
    if (session.debugState != nullptr) session.debugState->stop.cause = AG_STOP_NONE;
    session.stopRequest = true;
    SaveWindowPositions(driver);
    session.running = false;
    return;
  }
  session.running = false;
  session.stopRequest = false;
}

}  // namespace nvkit::nvprobe
