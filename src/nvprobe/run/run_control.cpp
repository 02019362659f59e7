#include "run/run_control.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "frame/driver.h"
#include "link/commands.h"
#include "platform/message_box.h"
#include "run/breakpoint_analysis.h"
#include "run/breakpoint_placement.h"
#include "settings/window_positions.h"

namespace nvkit::nvprobe {
namespace {

using Clock = std::chrono::steady_clock;

enum class Verdict { kContinue, kStopNoBreakpoint, kStopBreakpoint, kStop };

// What the user was doing when a run or step failed, as the failure line names it.
constexpr const char* kRunAction = "Run";
constexpr const char* kStepAction = "Step";
constexpr const char* kHaltAction = "Halt";

// The cause of a failure below run control: the adapter link's last failed exchange.
std::string LinkCause(Driver& driver) {
  const LinkFailure failure = driver.Link().LastFailure();
  return failure.Failed() ? failure.Text() : std::string("the adapter reported a failure");
}

// A run or step that cannot go on ends the session (the fatal flag: the entry point's exit
// disconnects and posts message 5); the output line says what failed and what came back.
// Returns false, for the callers' `return Failed(...)`.
bool Failed(Driver& driver, std::string_view action, std::string_view cause) {
  driver.SetFatal();
  driver.OutputLine(fmt::format("{} failed: {}\n", action, cause));
  return false;
}

bool FailedOnLink(Driver& driver, std::string_view action) {
  return Failed(driver, action, LinkCause(driver));
}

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

// Why the core halted: DFSR, and which of the access breakpoints' DWT comparators matched.
struct HaltStatus {
  uint32_t dfsr = 0;
  uint32_t matched = 0;  // bit n: comparator n's MATCHED bit was set
};

// Read before the comparators are disarmed: reading FUNCTION clears MATCHED, and so does the
// disarming write on some parts. Only the comparators access breakpoints use are read.
std::optional<HaltStatus> ReadHaltStatus(Driver& driver) {
  RunBookkeeping& run = driver.Run();
  const DebugUnits& units = run.units;
  HaltStatus status;
  if (units.scsBase == 0) return status;
  if (ReadTargetWord(driver, units.DfsrAddress(), status.dfsr) != 0) return std::nullopt;
  for (uint32_t i = 0; i < kMaxDwtComparators; ++i) {
    if ((run.dwt.breakpointMask & (1u << i)) == 0) continue;
    uint32_t function = 0;
    if (ReadTargetWord(driver, units.DwtFunctionAddress(i), function) != 0) return std::nullopt;
    if ((function & debugregs::kDwtFunctionMatched) != 0) status.matched |= 1u << i;
  }
  return status;
}

// An access breakpoint matches when its own comparator says so. Parts that do not latch MATCHED
// show a DWT trap with no bit set: then every armed access breakpoint is a candidate.
bool Matches(const AgBreakpoint& bp, const HaltStatus& status, uint32_t pc) {
  if (!Enabled(bp)) return false;
  if (Kind(bp) == AG_BP_ACCESS) {
    if ((status.dfsr & debugregs::kDfsrDwtTrap) == 0) return false;
    return status.matched == 0 ||
           (bp.comparator < kMaxDwtComparators && (status.matched & (1u << bp.comparator)) != 0);
  }
  return Kind(bp) == AG_BP_EXECUTION && (status.dfsr & debugregs::kDfsrBkpt) != 0 &&
         bp.address == pc;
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
// Every breakpoint that matched counts its hit; the first that stops decides.
Verdict EvaluateHalt(Driver& driver, const HaltStatus& status) {
  std::lock_guard lock(driver.Run().placement);
  constexpr uint32_t kPlainHalt =
      debugregs::kDfsrHalted | debugregs::kDfsrVCatch | debugregs::kDfsrExternal;
  if ((status.dfsr & kPlainHalt) != 0) return Verdict::kStop;
  const uint32_t pc = CurrentPc(driver);
  bool hit = false;
  for (AgBreakpoint* bp : driver.Run().analysed) {
    if (!Matches(*bp, status, pc)) continue;
    hit = true;
    if (const Verdict verdict = Hit(driver, *bp); verdict != Verdict::kContinue) return verdict;
  }
  if (hit) return Verdict::kContinue;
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

// Stop, then poll back to back (bounded) until the adapter reports the core halted.
bool Halt(Driver& driver) {
  AdapterLink& link = driver.Link();
  if (!Stop(link)) return FailedOnLink(driver, kHaltAction);
  const Clock::time_point limit = Clock::now() + kHaltWaitLimit;
  while (true) {
    if (!QueryStatus(link)) return FailedOnLink(driver, kHaltAction);
    if (link.RunningWord() != 1) return true;
    if (Clock::now() > limit) {
      return Failed(
          driver, kHaltAction,
          fmt::format("the core still ran {} ms after the stop command", kHaltWaitLimit.count()));
    }
  }
}

// The gap before the next status poll: none at first (a run to a nearby breakpoint ends within
// a few polls), then doubling up to kRunPollCeiling, which bounds both the latency of a halt
// and the CPU an idle run costs.
std::chrono::milliseconds NextPollGap(std::chrono::milliseconds gap, Clock::duration running) {
  if (running < kBackToBackPolls) return std::chrono::milliseconds{0};
  return std::min(kRunPollCeiling, std::max(std::chrono::milliseconds{1}, gap * 2));
}

// Go, then poll until the core halts or a stop is requested; false (the session failed) when
// the adapter refused or lost a command.
bool GoAndPoll(Driver& driver) {
  AdapterLink& link = driver.Link();
  SessionState& session = driver.Session();
  if (!Go(link)) return FailedOnLink(driver, kRunAction);
  const Clock::time_point started = Clock::now();
  Clock::time_point refreshed = started;
  std::chrono::milliseconds gap{0};
  while (link.RunningWord() == 1) {
    if (driver.Run().WaitForStopRequest(session.stopRequest, gap)) return Halt(driver);
    if (!QueryStatus(link)) return FailedOnLink(driver, kRunAction);
    const Clock::time_point now = Clock::now();
    if (now - refreshed >= kWindowRefreshInterval) {
      RefreshWindowsWhileRunning(driver);
      refreshed = now;
    }
    gap = NextPollGap(gap, now - started);
  }
  return true;
}

bool BreakpointAtPc(Driver& driver) {
  std::lock_guard lock(driver.Run().placement);
  const uint32_t pc = CurrentPc(driver);
  for (const AgBreakpoint* bp : driver.Run().analysed) {
    if (Enabled(*bp) && Kind(*bp) == AG_BP_EXECUTION && bp->address == pc) return true;
  }
  return false;
}

// One instruction, then the PC and xPSR it left; false (the session failed) when either failed.
bool StepOnce(Driver& driver, std::string_view action) {
  if (!SingleStep(driver.Link())) return FailedOnLink(driver, action);
  if (!RefreshPcAndXpsr(driver)) return FailedOnLink(driver, action);
  return true;
}

// A run starting on a breakpoint first steps over it; true when the run goes on.
bool StepOverBreakpoint(Driver& driver) {
  if (!StepOnce(driver, kRunAction)) return false;
  return EvaluateHalt(driver, HaltStatus{debugregs::kDfsrBkpt, 0}) != Verdict::kStopBreakpoint &&
         !driver.Fatal();
}

// One go with the breakpoints armed; true when the run goes on.
bool RunOnce(Driver& driver) {
  RunBookkeeping& run = driver.Run();
  {
    std::lock_guard lock(run.placement);
    if (!ArmBreakpoints(driver, run)) return false;
  }
  // Clear stale halt reasons (a step leaves HALTED set) so this halt's own reason is read.
  if (run.units.scsBase != 0 &&
      WriteTargetWord(driver, run.units.DfsrAddress(), debugregs::kDfsrAll) != 0) {
    return FailedOnLink(driver, kRunAction);
  }
  run.updateWhileRunning = true;
  const bool polled = GoAndPoll(driver);
  run.updateWhileRunning = false;
  if (!polled) return false;
  if (!RefreshPcAndXpsr(driver)) return FailedOnLink(driver, kRunAction);
  const bool requested = driver.Session().stopRequest;
  std::optional<HaltStatus> status;
  if (!requested) {
    {
      std::lock_guard lock(run.placement);
      status = ReadHaltStatus(driver);
    }
    if (!status) return FailedOnLink(driver, kRunAction);
  }
  bool disarmed = false;
  {
    std::lock_guard lock(run.placement);
    disarmed = DisarmBreakpoints(driver, run);
  }
  if (!disarmed || driver.Fatal()) return false;
  if (requested) {
    FillPlainStop(driver);
    return false;
  }
  return EvaluateHalt(driver, *status) == Verdict::kContinue;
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

// With trace on, the status line says trace is running while a run or step is under way.
class TraceRunningLine {
 public:
  explicit TraceRunningLine(Driver& driver) : driver_(driver) {
    if ((driver_.TraceFlagsInForce() & kTraceEnable) == 0) return;
    driver_.Run().traceState = kTraceStateRunning;
    driver_.ShowStatusLine(kTraceRunningText);
  }
  ~TraceRunningLine() {
    uint32_t running = kTraceStateRunning;
    if (driver_.Run().traceState.compare_exchange_strong(running, 0)) driver_.ShowStatusLine("");
  }
  TraceRunningLine(const TraceRunningLine&) = delete;
  TraceRunningLine& operator=(const TraceRunningLine&) = delete;

 private:
  static constexpr const char* kTraceRunningText = "Trace: Running ...";
  Driver& driver_;
};

}  // namespace

void StepInstructions(Driver& driver, uint32_t count) {
  SessionState& session = driver.Session();
  const TraceRunningLine traceLine(driver);
  session.running = true;
  driver.Link().ClearFailure();
  for (uint32_t i = 0; i < count && !session.stopRequest; ++i) {
    if (!StepOnce(driver, kStepAction)) break;
  }
  AgDebugState* state = session.debugState;
  if (driver.Fatal()) {
    // A failed step is no stop: the record says so, and the session ends at the entry's exit.
    if (state != nullptr) state->stop.cause = AG_STOP_FAILED;
    session.stopRequest = false;
    session.running = false;
    return;
  }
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
  const TraceRunningLine traceLine(driver);
  session.running = true;
  driver.Link().ClearFailure();
  // A stop already asked for came as the host began this run (it says "running" before it calls
  // here): the run is started all the same and the request halts it.
  if (driver.FindDebugUnits() && AnalyseForRun(driver, temporary)) {
    do {
      const bool goOn = BreakpointAtPc(driver) ? StepOverBreakpoint(driver) : RunOnce(driver);
      if (!goOn) break;
    } while (!session.stopRequest && !driver.Fatal());
  }
  if (driver.Fatal()) {
    // A failed run is no stop at a breakpoint, whatever an earlier hit wrote.
    if (session.debugState != nullptr) session.debugState->stop.cause = AG_STOP_FAILED;
    session.stopRequest = true;
    SaveWindowPositions(driver);
    session.running = false;
    return;
  }
  session.running = false;
  session.stopRequest = false;
}

}  // namespace nvkit::nvprobe
