// Halt-to-stop latency: the target runs an endless loop in RAM under AG_GoStep (run); the bench
// halts the core directly at a random moment, as a breakpoint would, and measures how long the
// driver takes to notice (its status polls) and return. Prints the median and spread over the
// rounds, with the USB timing model off and on.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "ide/driver_library.h"
#include "ide/ide_session.h"
#include "platform/message_box.h"
#include "sim/probe/cortexm_probe.h"
#include "sim/vhid/bus_server.h"

namespace {

namespace sim = nvkit::sim;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 40;
constexpr uint32_t kLoop = 0x20001000;
const std::vector<uint8_t> kBranchToSelf{0xFE, 0xE7};
constexpr const char* kOptions = "-O64";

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
  std::string error;
  std::shared_ptr<sim::CortexMTarget> target = sim::CortexMTarget::Create({}, error);
  if (!target) {
    fmt::print("target: {}\n", error);
    return false;
  }
  sim::ProbeConfig probe;
  const std::string socket =
      (std::filesystem::temp_directory_path() / fmt::format("halt-latency-{}.sock", ::getpid()))
          .string();
  sim::BusOptions options;
  options.usbTiming = usbTiming;
  sim::VirtualHidBus bus(socket, options);
  bus.AddDevice(std::make_unique<sim::CortexMProbe>(probe, target));
  if (!bus.Start(&error)) {
    fmt::print("bus: {}\n", error);
    return false;
  }
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);
  nvkit::host::DriverLibrary driver;
  if (!driver.Load(NVPROBE_PATH)) {
    fmt::print("{}\n", driver.Error());
    return false;
  }
  nvkit::host::SessionSettings settings;
  settings.driverPath = NVPROBE_PATH;
  settings.project.options = kOptions;
  nvkit::platform::ConsoleMessageBox boxes(
      nvkit::platform::ConsoleMessageBox::Policy::DefaultButton);
  nvkit::host::IdeSession session(driver.Exports(), settings, boxes,
                                  [](std::string_view line) { fmt::print("{}", line); });
  session.OpenProject();
  session.HandOver();
  if (session.Connect() != 0) {
    fmt::print("connect failed\n");
    return false;
  }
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
  session.EndSession();
  bus.Stop();
  target->Halt();
  return true;
}

}  // namespace

int main() {
  const bool off = Measure(false);
  const bool on = Measure(true);
  return off && on ? 0 : 1;
}
