// Halt-to-stop latency: the target runs an endless loop in RAM under AG_GoStep (run); the bench
// halts the core directly at a random moment, as a breakpoint would, and measures how long the
// driver takes to notice (its status polls) and return. Prints the median and spread over the
// rounds, with the USB timing model off and on.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "driver_on_simulator.h"

namespace {

namespace sim = nvkit::sim;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 40;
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

bool Measure(bool usbTiming) {
  nvkit::bench::DriverOnSimulator simulator;
  nvkit::bench::SimulatorSetup setup;
  setup.usbTiming = usbTiming;
  setup.name = "halt-latency";
  if (!simulator.Connect(setup)) return false;
  nvkit::host::IdeSession& session = simulator.Session();
  sim::CortexMTarget* target = &simulator.Target();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> wait(0, 250);
  std::vector<double> latencies;
  for (int round = 0; round < kRounds; ++round) {
    target->WriteMemory(kLoop, kBranchToSelf);
    session.WriteRegister(AG_REG_PC, kLoop);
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
      "{:6.1f} ms, max {:6.1f} ms\n",
      usbTiming ? "on" : "off", kRounds, Percentile(latencies, 0.5), Percentile(latencies, 0.1),
      Percentile(latencies, 0.9), Percentile(latencies, 1.0));
  return true;
}

}  // namespace

int main() {
  const bool off = Measure(false);
  const bool on = Measure(true);
  return off && on ? 0 : 1;
}
