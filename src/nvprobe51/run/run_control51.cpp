// AG_GoStep: go (with or without a target), step and stop. The go loop polls the adapter on the
// calling thread until the target halts or a stop request arrives from another thread.
#include <chrono>
#include <thread>

#include "run/breakpoint_list51.h"
#include "run/run_entry51.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(2);
// How long a target told to halt may take before the driver gives up on it.
constexpr auto kHaltWait = std::chrono::seconds(3);
// How long a stop waits for the go under way to end its run: the go's wait for the halt, its own
// Halt and the removal of its breakpoints, with room to spare.
constexpr auto kRunEndWait = std::chrono::seconds(20);
constexpr const char* kConditionalLine =
    "Application does not run in real time because of conditional breakpoint(s) !\n";

AgBreakpoint* Head(Driver51& driver) {
  AgBreakpoint** head = driver.Handovers().breakpointHead;
  return head != nullptr ? *head : nullptr;
}

bool Step(Driver51& driver) {
  return driver.Link().SendCommand(command51::kStep);
}

// The run is stepped when a breakpoint lies at the go target (the adapter's breakpoint would halt
// at its first hit, so its pass count and command text could not be honoured) or conditional
// breakpoints exist (the adapter has none).
bool SteppingMode(Driver51& driver, const BreakpointCounts& counts) {
  return counts.AnyConditional() || driver.TargetBreakpoint() != nullptr;
}

// Steps until an execution breakpoint stops it or a stop request comes. The core stays halted
// between steps, so every instruction's address is checked against the breakpoints.
void SteppingLoop(Driver51& driver) {
  while (!driver.StopRequested() && !driver.Fatal()) {
    if (!Step(driver)) {
      driver.SetFatal();
      return;
    }
    driver.InvalidateRegisters();
    bool running = false;
    uint16_t pc = 0;
    if (!driver.QueryStatus(running, pc)) return;
    driver.SetCurrentPc(kCodeSpaceTag + pc);
    if (CheckBreakpointAtPc(driver) == CheckResult::kStop) return;
  }
}

// Polls the status until the target halts or a stop request comes.
void PollingLoop(Driver51& driver) {
  while (!driver.StopRequested() && !driver.Fatal()) {
    bool running = false;
    uint16_t pc = 0;
    if (!driver.QueryStatus(running, pc)) return;
    driver.SetCurrentPc(kCodeSpaceTag + pc);
    if (!running) return;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// After a stop request: the stopping thread sent Halt only if it found the core running, so a
// request that came before this go's Run (the core still halted then) left the halt to the go.
// A core still running is halted from here at once (a second Halt does no harm); one that does
// not halt within the bound ends the session.
void AwaitHalt(Driver51& driver) {
  const auto deadline = std::chrono::steady_clock::now() + kHaltWait;
  bool haltSent = false;
  while (!driver.Fatal()) {
    bool running = false;
    uint16_t pc = 0;
    if (!driver.QueryStatus(running, pc) || !running) return;
    if (!haltSent) {
      if (!driver.Link().SendCommand(command51::kHalt)) {
        driver.SetFatal();
        return;
      }
      haltSent = true;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      driver.OutputError("the target did not halt");
      driver.SetFatal();
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// A stop already asked for (it came as the host began this go, before the go was under way) is
// this go's: the go starts the core all the same, and the request halts it once it runs.
void Go(Driver51& driver, uint32_t goTarget) {
  driver.TargetBreakpoint() = nullptr;
  const BreakpointCounts counts = CountBreakpoints(Head(driver));
  if (counts.AnyConditional()) {
    driver.OutputText(kConditionalLine);
  } else {
    if (EnabledExecutionAt(Head(driver), driver.CurrentPc()) != nullptr && !Step(driver)) {
      driver.SetFatal();
      return;
    }
    if (!RunBreakpointPass(driver, Pass::kInstall, goTarget)) {
      driver.ClearStopRequest();
      return;
    }
  }
  const bool stepping = SteppingMode(driver, counts);
  const bool temporary = !stepping && goTarget != kNoGoTarget;
  if (temporary && !PlaceBreakpoint(driver, Pass::kInstall, goTarget)) return;
  if (stepping) {
    // No Run first: a free run before the first Step would pass breakpoints unchecked.
    SteppingLoop(driver);
  } else if (!driver.Link().SendCommand(command51::kRun)) {
    driver.SetFatal();
    return;
  } else {
    PollingLoop(driver);
  }
  if (driver.StopRequested()) AwaitHalt(driver);
  if (temporary && !driver.Fatal()) PlaceBreakpoint(driver, Pass::kRemove, goTarget);
  if (!driver.Fatal()) RunBreakpointPass(driver, Pass::kRemove, goTarget);
}

void StepCount(Driver51& driver, uint32_t count) {
  for (uint32_t i = 0; i < count && !driver.StopRequested(); ++i) {
    // A refused or lost step ends the session with its cause, never as a stop after a step.
    if (!Step(driver)) {
      driver.SetFatal();
      break;
    }
  }
}

// What go and step share at their end, and what a stop does itself when neither is under way.
void RefreshForIde(Driver51& driver) {
  driver.InvalidateRegisters();
  driver.HistoryCount() = 0;
  if (!driver.Fatal() && driver.RefreshRegisters()) driver.StorePcForIde();
}

void AfterRun(Driver51& driver) {
  driver.ClearStopRequest();
  RefreshForIde(driver);
}

uint32_t Stop(Driver51& driver) {
  driver.RequestStop();
  bool running = false;
  uint16_t pc = 0;
  if (!driver.QueryStatus(running, pc)) return 0;
  if (running && !driver.Link().SendCommand(command51::kHalt)) {
    driver.SetFatal();
    return 0;
  }
  // A go or step under way ends its run and hands the IDE the PC on its own thread; waiting for
  // it lets the IDE find the halted PC once the stop returns.
  if (!driver.RunOwner().FinishIfIdle([&driver] { RefreshForIde(driver); })) {
    driver.RunOwner().AwaitIdle(kRunEndWait);
  }
  return 1;
}

}  // namespace

uint32_t GoStep(Driver51& driver, uint32_t type, uint32_t count, uint32_t* target) {
  if (driver.Fatal()) return 0;
  if (type == AG_GO_STOP) return Stop(driver);
  {
    const RunOwner51::Claim claim(driver.RunOwner());
    switch (type) {
      case AG_GO_STEP:
        StepCount(driver, count);
        AfterRun(driver);
        break;
      case AG_GO_UNTIL:
        Go(driver, target != nullptr ? *target : kNoGoTarget);
        AfterRun(driver);
        break;
      case AG_GO_RUN:
        Go(driver, kNoGoTarget);
        AfterRun(driver);
        break;
      default:
        if (driver.RefreshRegisters()) driver.StorePcForIde();
        break;
    }
  }
  driver.CommonTail();
  return 0;
}

}  // namespace nvkit::nvprobe51
