// Run control against its physical bounds, with the USB timing model off and on:
// - halt to stop: the target runs an endless loop in RAM under AG_GoStep (run); the bench halts
//   the core directly at a random moment, as a breakpoint would, and measures how long the driver
//   takes to notice (its status polls) and return; median and spread over the rounds;
// - the CPU time the run's thread spends while the target runs idle;
// - a step: time and exchanges per step, and the exchanges of a whole-register read after it
//   (GDB's `g`);
// - the exchanges of the debug-unit discovery `nvdebug info` runs;
// - GDB's stepi through `nvdebug gdbserver` (gdb_stepi.h).
// An exchange under USB timing is one output and one input frame: 2 ms.
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "driver_on_simulator.h"
#include "gdb_stepi.h"

namespace {

namespace sim = nvkit::sim;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 40;
constexpr int kSteps = 200;
constexpr double kExchangeMsWithUsbTiming = 2.0;
constexpr uint32_t kLoop = 0x20001000;
const std::vector<uint8_t> kBranchToSelf{0xFE, 0xE7};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

bool WaitRunning(sim::CortexMTarget& target) {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (target.IsHalted()) {
    if (Clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

uint64_t OutputReports(nvkit::bench::DriverOnSimulator& simulator) {
  return simulator.Bus().Counters(simulator.ProbePath()).outputReports;
}

void StartLoop(nvkit::bench::DriverOnSimulator& simulator) {
  simulator.Target().WriteMemory(kLoop, kBranchToSelf);
  simulator.Session().WriteRegister(AG_REG_PC, kLoop);
}

void MeasureHaltLatency(nvkit::bench::DriverOnSimulator& simulator, bool usbTiming) {
  nvkit::host::IdeSession& session = simulator.Session();
  sim::CortexMTarget* target = &simulator.Target();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> wait(0, 250);
  std::vector<double> latencies;
  for (int round = 0; round < kRounds; ++round) {
    StartLoop(simulator);
    Clock::time_point halted;
    std::thread halter([&] {
      if (!WaitRunning(*target)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
      target->Halt();
      halted = Clock::now();
    });
    session.GoStep(AG_GO_RUN, 0, nullptr);
    const Clock::time_point returned = Clock::now();
    halter.join();
    latencies.push_back(std::chrono::duration<double, std::milli>(returned - halted).count());
  }
  fmt::print(
      "USB timing {:3}: halt to stop, {} rounds: median {:6.1f} ms, 10% {:6.1f} ms, 90% "
      "{:6.1f} ms, max {:6.1f} ms (lower bound: one status exchange, {:.0f} ms)\n",
      usbTiming ? "on" : "off", kRounds, Percentile(latencies, 0.5), Percentile(latencies, 0.1),
      Percentile(latencies, 0.9), Percentile(latencies, 1.0),
      usbTiming ? kExchangeMsWithUsbTiming : 0.0);
}

// The run's own thread while the core loops for two seconds; a stop request ends it.
void MeasureIdleRunCpu(nvkit::bench::DriverOnSimulator& simulator, bool usbTiming) {
  StartLoop(simulator);
  constexpr auto kIdle = std::chrono::seconds(2);
  double cpuMs = 0;
  std::thread run([&] {
    const double before = ThreadCpuMs();
    simulator.Session().GoStep(AG_GO_RUN, 0, nullptr);
    cpuMs = ThreadCpuMs() - before;
  });
  WaitRunning(simulator.Target());
  std::this_thread::sleep_for(kIdle);
  simulator.Session().GoStep(AG_GO_STOP, 0, nullptr);
  run.join();
  const double wallMs = std::chrono::duration<double, std::milli>(kIdle).count();
  fmt::print(
      "USB timing {:3}: idle run, {:.0f} ms: the run's thread used {:.1f} ms CPU ({:.2f} % "
      "of a core; target 2 %)\n",
      usbTiming ? "on" : "off", wallMs, cpuMs, 100.0 * cpuMs / wallMs);
}

void MeasureSteps(nvkit::bench::DriverOnSimulator& simulator, bool usbTiming) {
  nvkit::host::IdeSession& session = simulator.Session();
  StartLoop(simulator);
  const uint64_t before = OutputReports(simulator);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kSteps; ++i) session.GoStep(AG_GO_STEP, 1, nullptr);
  const double perStepMs =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kSteps;
  const double exchanges = static_cast<double>(OutputReports(simulator) - before) / kSteps;
  const uint64_t beforeAll = OutputReports(simulator);
  RgARMCM core{};
  session.ReadAllRegisters(core);
  const uint64_t allRegisters = OutputReports(simulator) - beforeAll;
  const double bound = 2 * (usbTiming ? kExchangeMsWithUsbTiming : 0.0);
  fmt::print(
      "USB timing {:3}: step, {} steps: {:.2f} ms and {:.2f} exchanges per step (lower "
      "bound: 2 exchanges, {:.0f} ms; ratio {:.2f}); all registers after a step: {} "
      "exchange(s)\n",
      usbTiming ? "on" : "off", kSteps, perStepMs, exchanges, bound,
      bound > 0 ? perStepMs / bound : 0.0, allRegisters);
}

void MeasureDiscovery(nvkit::bench::DriverOnSimulator& simulator, bool usbTiming) {
  simulator.Session().InvalidateCaches();
  const uint64_t before = OutputReports(simulator);
  NvprobeDebugUnits units{};
  const bool found = simulator.Session().DebugUnits(units);
  fmt::print("USB timing {:3}: debug-unit discovery: {} exchanges{}\n", usbTiming ? "on" : "off",
             OutputReports(simulator) - before, found ? "" : " (failed)");
}

bool Measure(bool usbTiming) {
  nvkit::bench::DriverOnSimulator simulator;
  nvkit::bench::SimulatorSetup setup;
  setup.usbTiming = usbTiming;
  setup.name = "halt-latency";
  const uint64_t beforeConnect = 0;
  if (!simulator.Connect(setup)) return false;
  fmt::print("USB timing {:3}: connect: {} exchanges\n", usbTiming ? "on" : "off",
             OutputReports(simulator) - beforeConnect);
  MeasureDiscovery(simulator, usbTiming);
  MeasureHaltLatency(simulator, usbTiming);
  MeasureIdleRunCpu(simulator, usbTiming);
  MeasureSteps(simulator, usbTiming);
  return true;
}

}  // namespace

int main() {
  const bool off = Measure(false);
  const bool on = Measure(true);
  const bool gdbOff = nvkit::bench::MeasureGdbStepi(false);
  const bool gdbOn = nvkit::bench::MeasureGdbStepi(true);
  return off && on && gdbOff && gdbOn ? 0 : 1;
}
