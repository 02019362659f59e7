// Measures what a driver sees of the simulated adapter: the time of a 64-byte command exchange,
// of a RunCommand call, and the throughput of 1,024-byte block reads and writes in both block
// modes, with the bus's USB timing model off and on. Prints a table for the issue note.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "sim/probe/harness/probe_on_bus.h"

namespace {

using nvkit::sim::harness::AdapterClient;
using nvkit::sim::harness::BlockMode;
using nvkit::sim::harness::ProbeOnBus;
using nvkit::sim::harness::ProbeSetup;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRam = 0x20000000;
constexpr uint32_t kRoutine = kRam + 0x100;
constexpr uint32_t kReturn = kRam + 0x120;

// Median time of `once` in microseconds, nothing if it failed.
std::optional<double> MedianMicros(int count, const std::function<bool()>& once) {
  std::vector<double> micros;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (!once()) return std::nullopt;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(micros.begin(), micros.begin() + count / 2, micros.end());
  return micros[static_cast<size_t>(count / 2)];
}

void Report(const char* what, std::optional<double> micros, size_t bytes = 0) {
  if (!micros) {
    fmt::print("  {:<34} failed\n", what);
  } else if (bytes == 0) {
    fmt::print("  {:<34} {:9.1f} us\n", what, *micros);
  } else {
    fmt::print("  {:<34} {:9.1f} us  {:8.1f} KiB/s\n", what, *micros,
               bytes / 1024.0 / (*micros / 1e6));
  }
}

bool PlaceRoutine(AdapterClient& client) {
  // ADDS R0, R0, R1; BX LR -- and a BKPT where it returns to.
  const std::array<uint8_t, 4> routine{0x40, 0x18, 0x70, 0x47};
  const std::array<uint8_t, 4> breakpoint{0x00, 0xBE, 0x00, 0xBF};
  return client.WriteMemory(BlockMode::kCombined, kRoutine, routine) &&
         client.WriteMemory(BlockMode::kCombined, kReturn, breakpoint);
}

void Run(bool usbTiming, int count) {
  ProbeSetup setup;
  setup.bus.usbTiming = usbTiming;
  ProbeOnBus bench(setup);
  if (!bench.Ready()) {
    fmt::print("bench not ready: {}\n", bench.Error());
    return;
  }
  AdapterClient& client = bench.Client();
  fmt::print("USB timing model {}:\n", usbTiming ? "on" : "off");
  Report("identify exchange (64 bytes)", MedianMicros(count, [&] {
           return client.Send(0x0001) && client.Receive(64).has_value();
         }));
  if (!client.Exchange(0x8003) || !client.Exchange(0x8002) || !PlaceRoutine(client)) {
    fmt::print("  connect or set-up failed\n");
    return;
  }
  nvkit::sim::harness::CallRegisters call;
  call.r0 = 1;
  call.r1 = 2;
  call.sp = kRam + 0x1000;
  call.lr = kReturn | 1;
  call.pc = kRoutine | 1;
  Report("RunCommand (2-instruction routine)",
         MedianMicros(count, [&] { return client.RunCommand(call) == 3u; }));
  std::vector<uint8_t> block(1024, 0x5A);
  for (BlockMode mode : {BlockMode::kThreeStep, BlockMode::kCombined}) {
    const char* name = mode == BlockMode::kCombined ? "combined" : "three-step";
    Report(fmt::format("read 1,024 bytes, {}", name).c_str(),
           MedianMicros(count, [&] { return client.ReadMemory(mode, kRam + 0x400, block); }),
           block.size());
    Report(fmt::format("write 1,024 bytes, {}", name).c_str(),
           MedianMicros(count, [&] { return client.WriteMemory(mode, kRam + 0x400, block); }),
           block.size());
  }
}

}  // namespace

int main() {
  Run(false, 400);
  Run(true, 40);
  return 0;
}
