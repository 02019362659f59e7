// Every kind of bus fault at each phase of a debug session (connect, memory read and write, run,
// go, step, halt) against the simulated adapter and Cortex-M0 running the blinky firmware. For
// each cell: the failure reaches the IDE (never a success) naming the command where the fault is
// aimed at one, the call comes back (no hang), and the same phase works once the wire is sound
// again (on a new connection where the session ended).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>
#include <thread>

#include "driver_on_simulator.h"
#include "nvkit/fixtures_paths.h"
#include "run/run_entry.h"

namespace nvkit::e2e {
namespace {

constexpr uint32_t kMarkProgress = 0x7C;  // called from blinky's main loop
// Far beyond every reply time-out a fault can cost: only a hang gets there.
constexpr auto kHangBound = std::chrono::seconds(60);

std::vector<uint8_t> Firmware() {
  std::ifstream file(NVKIT_FIXTURE_FIRMWARE_BIN, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

using Arm = std::function<void()>;

class SessionPhases {
 public:
  SessionPhases() {
    SimulatorSetup setup;
    setup.options = "-O64";  // caches off: every access goes over the wire
    sim_ = std::make_unique<DriverOnSimulator>(setup);
    EXPECT_TRUE(sim_->Target().LoadFlash(0, Firmware()));
    sim_->Target().ResetAndHalt();
  }
  DriverOnSimulator& Sim() { return *sim_; }

  // Each phase calls `arm` where it begins and is true on success.
  bool Connect(const Arm& arm) {
    arm();
    return sim_->Connect() == 0;
  }
  bool Read(const Arm& arm) {
    arm();
    // One reply report: its status byte is what a corruption must hit to be seen, the data
    // carries no check of its own.
    const MemoryResult read = ReadMemory(sim_->Driver(), AG_MEM_READ, kRamBase, 32);
    std::vector<uint8_t> behind(read.bytes.size());
    const bool same = sim_->Target().ReadMemory(kRamBase, behind) && read.bytes == behind;
    // A read reported good must hold what the target holds.
    EXPECT_TRUE(read.result != AG_MEM_OK || same) << "wrong bytes reported as read";
    return read.result == AG_MEM_OK && same;
  }
  bool Write(const Arm& arm) {
    arm();
    const std::vector<uint8_t> bytes(64, 0x5A);
    if (WriteMemory(sim_->Driver(), AG_MEM_WRITE, kRamBase + 0x1000, bytes).result != AG_MEM_OK) {
      return false;
    }
    std::vector<uint8_t> written(bytes.size());
    return sim_->Target().ReadMemory(kRamBase + 0x1000, written) && written == bytes;
  }
  // Runs to a breakpoint on MarkProgress.
  bool RunToBreakpoint(const Arm& arm) {
    breakpoint_ = AgBreakpoint{};
    breakpoint_.flags = AG_BP_EXECUTION | AG_BP_ENABLED;
    breakpoint_.address = kMarkProgress;
    breakpoint_.count = 1;
    breakpoint_.number = 1;
    head_ = &breakpoint_;
    sim_->Driver().Session().breakpointHead = &head_;
    arm();
    nvprobe::GoStep(sim_->Driver(), AG_GO_RUN, 0, nullptr);
    sim_->Pump();
    head_ = nullptr;
    return !sim_->Driver().Fatal() && sim_->DebugState().stop.cause == AG_STOP_BREAKPOINT &&
           sim_->Target().IsHalted();
  }
  // One instruction: the core moved by exactly one and the IDE's PC is the core's.
  bool Step(const Arm& arm) {
    const uint64_t before = sim_->Target().InstructionCount();
    arm();
    nvprobe::GoStep(sim_->Driver(), AG_GO_STEP, 1, nullptr);
    sim_->Pump();
    uint32_t pc = 0;
    const bool stepped = sim_->Target().InstructionCount() == before + 1 &&
                         sim_->Target().ReadCoreRegister(15, pc) && pc == sim_->ProgramCounter();
    const bool reported =
        !sim_->Driver().Fatal() && sim_->DebugState().stop.cause == AG_STOP_BREAKPOINT;
    EXPECT_TRUE(!reported || stepped) << "a step reported done that did not happen";
    return reported && stepped;
  }
  // Lets the firmware run free, then halts it with a stop request.
  bool Halt(const Arm& arm) {
    head_ = nullptr;
    sim_->Driver().Session().breakpointHead = &head_;
    std::thread run([&] { nvprobe::GoStep(sim_->Driver(), AG_GO_RUN, 0, nullptr); });
    const bool running = WaitUntilRunning(*sim_);
    arm();
    nvprobe::GoStep(sim_->Driver(), AG_GO_STOP, 0, nullptr);
    run.join();
    sim_->Pump();
    return running && !sim_->Driver().Fatal() &&
           sim_->DebugState().stop.cause == AG_STOP_REQUESTED && sim_->Target().IsHalted();
  }

 private:
  std::unique_ptr<DriverOnSimulator> sim_;
  AgBreakpoint breakpoint_{};
  AgBreakpoint* head_ = nullptr;
};

struct Phase {
  const char* name;
  bool connected;  // the phase runs in a session
  bool (SessionPhases::*run)(const Arm& arm);
  // The adapter command the fault hits (its request or its reply) and the words the user's
  // failure line must carry; 0: the next report of the fault's kind, whatever it is.
  uint16_t command = 0;
  const char* named = nullptr;
};

const Phase kPhases[] = {
    {"Connect", false, &SessionPhases::Connect},
    {"MemoryRead", true, &SessionPhases::Read},
    {"MemoryWrite", true, &SessionPhases::Write},
    {"Run", true, &SessionPhases::RunToBreakpoint},
    {"Go", true, &SessionPhases::RunToBreakpoint, 0x800A, "Run failed: go (0x800A)"},
    {"StatusPoll", true, &SessionPhases::Halt, 0x000A, "failed: status query (0x000A)"},
    {"Step", true, &SessionPhases::Step, 0x800C, "Step failed: single step (0x800C)"},
    {"Halt", true, &SessionPhases::Halt},
    {"StopCommand", true, &SessionPhases::Halt, 0x800B, "Halt failed: stop (0x800B)"}};

bool SaysAnywhere(const DriverOnSimulator& sim, std::string_view words) {
  const auto has = [words](const std::string& text) {
    return text.find(words) != std::string::npos;
  };
  const std::vector<std::string> boxes = sim.BoxTexts();
  return std::any_of(sim.Lines().begin(), sim.Lines().end(), has) ||
         std::any_of(boxes.begin(), boxes.end(), has);
}

void PrintTo(const Phase& phase, std::ostream* out) {
  *out << phase.name;
}

class SessionFaultMatrix : public ::testing::TestWithParam<std::tuple<Phase, BusFault>> {};

TEST_P(SessionFaultMatrix, FailsWithoutHangingAndTheNextTryWorks) {
  const auto& [phase, fault] = GetParam();
  SessionPhases session;
  if (phase.connected) {
    ASSERT_TRUE(session.Connect([] {}));
  }
  DriverOnSimulator& sim = session.Sim();

  const auto start = std::chrono::steady_clock::now();
  const bool succeeded = (session.*phase.run)([&, &fault = fault, &phase = phase] {
    if (phase.command != 0) {
      sim.AddCommandFault(fault, phase.command);
    } else {
      sim.AddFault(fault);
    }
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangBound);
  sim.Pump();
  EXPECT_FALSE(succeeded) << "a fault went unnoticed";
  // The user hears of it: a box, an output line, or the session ended.
  EXPECT_TRUE(!sim.BoxTexts().empty() || !sim.Lines().empty() || sim.Driver().Fatal())
      << "failed in silence";
  if (phase.named != nullptr) {
    EXPECT_TRUE(SaysAnywhere(sim, phase.named)) << "the user is not told: " << phase.named;
    EXPECT_EQ(sim.DebugState().stop.cause, AG_STOP_FAILED);
  }

  sim.Bus().ClearFaults();
  sim.ClearBoxes();
  // The next run: the IDE ends the session and starts a new one on the same adapter.
  sim.Init(AG_GROUP_SESSION | AG_SESSION_END);
  ASSERT_TRUE(session.Connect([] {}));
  EXPECT_TRUE((session.*phase.run)([] {})) << "the next try on a sound wire failed";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SessionFaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kPhases),
                                            ::testing::ValuesIn(BusFaults())),
                         PhaseFaultName<Phase>);

}  // namespace
}  // namespace nvkit::e2e
