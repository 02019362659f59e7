// Every fault the bus can inject at each phase of an 8051 debug session (connect, memory read,
// go, halt) against the simulated adapter and chip running the SDCC-built counter program. For
// each cell: the failure reaches the IDE (never a success), the call comes back (no hang), and
// the phase works in a new session once the wire is sound again. A reply delayed within the
// time-out costs nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "driver51_on_simulator.h"
#include "run/run_entry51.h"

namespace nvkit::nvprobe51::testing {
namespace {

// counter.ihx: its loop's "inc a" at 0x0064; the first code byte is an ljmp (0x02).
constexpr uint32_t kLoopIncrement = 0xFF000064;
// Far beyond every reply time-out a fault can cost: only a hang gets there.
constexpr auto kHangBound = std::chrono::seconds(60);

// Arms the cell's fault on the `nth` report from now; each phase picks the report it aims at.
using Arm = std::function<void(uint32_t nth)>;

// What the phase did, and whether its own result told the IDE of a failure.
struct Outcome {
  bool done = false;
  bool failureReturned = false;
};

class SessionPhases51 {
 public:
  SessionPhases51() : sim_(Setup()) {}
  Driver51OnSimulator& Sim() { return sim_; }

  // Adapter information (one report), then Connect: the fault hits Connect or its reply.
  Outcome Connect(const Arm& arm) {
    arm(2);
    const int32_t result = sim_.Connect();
    return {result == 0, result != 0};
  }
  // 100 bytes of code are two chunks: the fault hits the second.
  Outcome Read(const Arm& arm) {
    arm(2);
    const Access51 read = Read51(sim_.Driver(), 0xFF000000, 100);
    sim_.Pump();
    const bool good = read.result == AG_MEM_OK;
    EXPECT_TRUE(!good || read.bytes[0] == 0x02) << "wrong bytes reported as read";
    if (!good) {
      EXPECT_EQ(read.result, static_cast<uint32_t>(AG_MEM_READ_FAILED));
      EXPECT_EQ(read.range.result, 0xFF000038u);  // the failing chunk
      EXPECT_TRUE(sim_.Driver().Fatal());
      EXPECT_EQ(sim_.SessionEnds(), 1);
      EXPECT_EQ(sim_.Lines().size(), 1u);
      const std::string line = sim_.Lines().empty() ? "" : sim_.Lines()[0];
      EXPECT_EQ(line.rfind("*** Error: Read code: ", 0), 0u) << line;
    }
    return {good && read.bytes[0] == 0x02, !good};
  }
  // Set breakpoint, then Run: the fault hits Run or its reply.
  Outcome Go(const Arm& arm) {
    sim_.Breakpoints().Clear();
    sim_.Breakpoints().Add(kLoopIncrement);
    arm(2);
    GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr);
    sim_.Pump();
    const bool atBreakpoint = ChipPc() == 0x64 && sim_.IdePc() == kLoopIncrement &&
                              !sim_.Target().Running() && sim_.Target().BreakpointCount() == 0;
    return {!sim_.Driver().Fatal() && atBreakpoint, false};
  }
  // A free run stopped from another thread: the fault hits the first exchange after the stop
  // is asked for, the stop's own or the go loop's.
  Outcome Halt(const Arm& arm) {
    sim_.Breakpoints().Clear();
    std::thread go([this] { GoStep(sim_.Driver(), AG_GO_RUN, 0, nullptr); });
    const bool ran = sim_.RunsPast(1000);
    arm(1);
    const uint32_t stopped = GoStep(sim_.Driver(), AG_GO_STOP, 0, nullptr);
    go.join();
    sim_.Pump();
    const bool halted = !sim_.Target().Running() && sim_.IdePc() == kCodeSpaceTag + ChipPc();
    return {ran && stopped == 1 && !sim_.Driver().Fatal() && halted, stopped != 1};
  }

 private:
  static Sim51Setup Setup() {
    Sim51Setup setup;
    setup.program = NVKIT_FIXTURE_MCS51_COUNTER;
    return setup;
  }
  uint16_t ChipPc() {
    return sim_.WithCore([](sim::mcs51::Mcs51Core& core) { return core.pc; });
  }

  Driver51OnSimulator sim_;
};

struct Phase51 {
  const char* name;
  bool connected;  // the phase runs in a session
  Outcome (SessionPhases51::*run)(const Arm& arm);
};

const Phase51 kPhases[] = {{"Connect", false, &SessionPhases51::Connect},
                           {"MemoryRead", true, &SessionPhases51::Read},
                           {"Go", true, &SessionPhases51::Go},
                           {"Halt", true, &SessionPhases51::Halt}};

void PrintTo(const Phase51& phase, std::ostream* out) {
  *out << phase.name;
}

class SessionFaults51 : public ::testing::TestWithParam<std::tuple<Phase51, WireFault>> {};

TEST_P(SessionFaults51, FailWithoutHangingAndTheNextSessionWorks) {
  const auto& [phase, fault] = GetParam();
  SessionPhases51 session;
  Driver51OnSimulator& sim = session.Sim();
  if (phase.connected) {
    ASSERT_EQ(sim.Connect(), 0);
  }

  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = (session.*phase.run)(
      [&sim, &fault = fault](uint32_t nth) { sim.Bus().AddFault(RuleOf(fault, nth)); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
  sim.Pump();
  const bool ideTold = outcome.failureReturned || !sim.Boxes().empty() || !sim.Lines().empty() ||
                       sim.SessionEnds() != 0;
  if (fault.harmless) {
    EXPECT_TRUE(outcome.done) << "a reply within the time-out failed the phase";
    EXPECT_FALSE(ideTold);
    return;
  }
  EXPECT_FALSE(outcome.done) << "a fault went unnoticed";
  EXPECT_TRUE(ideTold) << "failed in silence";
  EXPECT_LE(sim.SessionEnds(), 1);

  ASSERT_TRUE(sim.StartAgain());
  EXPECT_TRUE((session.*phase.run)([](uint32_t) {}).done) << "the next try on a sound wire failed";
}

INSTANTIATE_TEST_SUITE_P(BusFaults, SessionFaults51,
                         ::testing::Combine(::testing::ValuesIn(kPhases),
                                            ::testing::ValuesIn(WireFaults())),
                         [](const ::testing::TestParamInfo<std::tuple<Phase51, WireFault>>& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace nvkit::nvprobe51::testing
