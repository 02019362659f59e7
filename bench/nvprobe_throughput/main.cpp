// Reads and writes 64 KiB of target RAM through NVPROBE's AG_MemAcc, the virtual HID bus with its
// USB timing model (one interrupt report per direction per 1 ms frame) and the simulated NV-Probe,
// in both block modes, with the driver's caches off so every byte crosses the bus. Prints the
// time, the reports the bus carried, and the protocol's minimum: a command waits for its reply,
// so a transfer takes at least one frame per report in either direction.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "driver_on_simulator.h"

namespace {

namespace sim = nvkit::sim;

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRam = 0x20000000;
constexpr uint32_t kBytes = 64 * 1024;
constexpr uint32_t kKiB = kBytes / 1024;
constexpr int kRounds = 3;

struct Frames {
  uint32_t out;
  uint32_t in;
  uint32_t Total() const { return out + in; }
};

// Reports of one 1,024-byte transfer, as the protocol cuts it.
Frames ReadFramesPerKiB(bool combined) {
  if (combined) return {2, 15 + 2};  // 900 + 124 bytes; 901 and 125 reply bytes
  return {1 + 16 + 1, 1 + 16 + 1};   // start, 16 data reports of 64 bytes, end
}
Frames WriteFramesPerKiB(bool combined) {
  if (combined) return {1 + 16, 1};  // 56 bytes, then 16 continuation reports; one reply
  return {1 + 18 + 1, 1 + 18 + 1};   // start, 18 data reports of up to 60 bytes, end
}

struct Measured {
  double seconds = 0;
  sim::BusCounters before{};
  sim::BusCounters after{};
};

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

Measured Measure(sim::VirtualHidBus& bus, const std::string& path,
                 const std::function<bool()>& once) {
  std::vector<double> seconds;
  Measured measured;
  for (int round = 0; round < kRounds; ++round) {
    const sim::BusCounters before = bus.Counters(path);
    const auto start = Clock::now();
    if (!once()) return {};
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (round == 0) {
      measured.before = before;
      measured.after = bus.Counters(path);
    }
  }
  measured.seconds = Median(seconds);
  return measured;
}

void Print(const char* what, const Measured& measured, Frames perKiB) {
  if (measured.seconds == 0) {
    fmt::print("  {:<6} failed\n", what);
    return;
  }
  const double minimum = kKiB * perKiB.Total() / 1000.0;
  fmt::print(
      "  {:<6} {:8.1f} ms {:7.1f} KiB/s | reports out {:5} in {:5} | minimum {:3} frames/KiB = "
      "{:7.1f} ms {:6.1f} KiB/s | ratio {:.2f}\n",
      what, measured.seconds * 1000, kKiB / measured.seconds,
      measured.after.outputReports - measured.before.outputReports,
      measured.after.inputReports - measured.before.inputReports, perKiB.Total(), minimum * 1000,
      kKiB / minimum, measured.seconds / minimum);
}

bool Run(uint16_t firmwareMajor) {
  const bool combined = firmwareMajor >= 2;
  sim::CortexMConfig config;
  config.ramBase = kRam;
  config.ramSize = kBytes;
  sim::ProbeConfig probe;
  probe.firmwareMajor = firmwareMajor;
  nvkit::bench::DriverOnSimulator simulator;
  nvkit::bench::SimulatorSetup setup;
  setup.core = config;
  setup.probe = probe;
  setup.name = "nvprobe-throughput";
  if (!simulator.Connect(setup)) return false;
  nvkit::host::IdeSession& session = simulator.Session();
  std::vector<uint8_t> data(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  auto access = [&](uint32_t type) {
    AgMemRange range{kRam, 0, 0, nullptr};
    return session.Driver().memAcc(type, data.data(), &range, kBytes) == AG_MEM_OK;
  };
  fmt::print("{} block transfers (firmware major {}), 64 KiB, USB timing on:\n",
             combined ? "combined" : "three-step", firmwareMajor);
  sim::VirtualHidBus& bus = simulator.Bus();
  const std::string& path = simulator.ProbePath();
  Print("write", Measure(bus, path, [&] { return access(AG_MEM_WRITE); }),
        WriteFramesPerKiB(combined));
  Print("read", Measure(bus, path, [&] { return access(AG_MEM_READ); }),
        ReadFramesPerKiB(combined));
  return true;
}

}  // namespace

int main() {
  const bool threeStep = Run(1);
  const bool combined = Run(2);
  return threeStep && combined ? 0 : 1;
}
