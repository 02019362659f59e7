// Measures the emulated Cortex-M0: instructions per second of the fixture firmware running
// free, the latency of a debugger memory read while the core runs, and routine calls per second
// (the way a flash download calls its algorithm).
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "cortexm_target.h"
#include "nvkit/fixtures_paths.h"

namespace {

using Clock = std::chrono::steady_clock;
using nvkit::sim::CortexMTarget;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

bool LoadFirmware(CortexMTarget& target, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file. A missing or empty file yields an empty image and returns false without
  // touching flash.
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  return !image.empty() && target.LoadFlash(0, image);
}

void MeasureFreeRun(CortexMTarget& target, double seconds) {
  target.ResetAndRun();
  const uint64_t before = target.InstructionCount();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // Counts what the core executed while this thread slept. For example, 40000000 instructions over
  // 2.00 s print as 20.0 million/s.
  const uint64_t executed = target.InstructionCount() - before;
  const double elapsed = Seconds(Clock::now() - start);
  fmt::print("free run:        {:.1f} million instructions/s ({} in {:.2f} s)\n",
             executed / elapsed / 1e6, executed, elapsed);
}

// Each read comes while the core is inside a chunk, so it shows how long an access waits.
void MeasureReadLatency(CortexMTarget& target, int reads) {
  uint8_t word[4];
  Clock::duration total{};
  Clock::duration worst{};
  for (int i = 0; i < reads; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto start = Clock::now();
    // Only the read itself is timed, not the sleep before it.
    target.ReadMemory(0x20000000, word);
    const auto took = Clock::now() - start;
    total += took;
    worst = std::max(worst, took);
  }
  // reads is at least 1 after the option check, so the mean never divides by zero.
  fmt::print("read while running: {:.1f} us mean, {:.1f} us worst ({} reads)\n",
             Seconds(total) / reads * 1e6, Seconds(worst) * 1e6, reads);
}

void MeasureRoutineCalls(CortexMTarget& target, int calls) {
  // Stops the core left running by MeasureFreeRun before the routine is written and called.
  target.Halt();
  // adds r0, r1, r2; bx lr; bkpt #0
  const uint8_t code[] = {0x88, 0x18, 0x70, 0x47, 0x00, 0xBE};
  target.WriteMemory(0x20001000, code);
  nvkit::sim::RoutineCall call;
  // This is the routine's stack top, above the code at 0x20001000.
  call.sp = 0x20004000;
  // Odd addresses select Thumb state. pc points at the adds at 0x20001000, and lr 0x20001005
  // points at the bkpt at 0x20001004, so bx lr ends each call on the breakpoint.
  call.pc = 0x20001001;
  call.lr = 0x20001005;
  const auto start = Clock::now();
  int returned = 0;
  for (int i = 0; i < calls; ++i) {
    // r1 takes a different value on each call, so each call adds a new value.
    call.r1 = static_cast<uint32_t>(i);
    // Each call may take up to 1 s. A call that does not return still counts toward calls/s, but
    // not toward returned.
    const auto result = target.RunRoutine(call, std::chrono::milliseconds(1000));
    returned += result.outcome == nvkit::sim::RoutineOutcome::kReturned ? 1 : 0;
  }
  const double elapsed = Seconds(Clock::now() - start);
  fmt::print("routine calls:   {:.0f} calls/s ({} of {} returned)\n", calls / elapsed, returned,
             calls);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Emulation speed of the simulated Cortex-M0 target"};
  double seconds = 2.0;
  int reads = 2000;
  int calls = 2000;
  std::string firmware = NVKIT_FIXTURE_FIRMWARE_BIN;
  // PositiveNumber rejects zero and negative values, which the per-second and mean divisions rely
  // on.
  app.add_option("--seconds", seconds, "How long the firmware runs free")
      ->check(CLI::PositiveNumber);
  app.add_option("--reads", reads, "Memory reads while running")->check(CLI::PositiveNumber);
  app.add_option("--calls", calls, "Routine calls")->check(CLI::PositiveNumber);
  app.add_option("--firmware", firmware, "Raw binary image placed in flash at 0");
  // On bad options or --help, the macro returns from main.
  CLI11_PARSE(app, argc, argv);

  std::string error;
  auto target = CortexMTarget::Create({}, error);
  if (!target) {
    fmt::print(stderr, "cannot create the target: {}\n", error);
    return 1;
  }
  if (!LoadFirmware(*target, firmware)) {
    fmt::print(stderr, "cannot load {}\n", firmware);
    return 1;
  }
  // The order matters. The free run leaves the core running, which the read-latency measure needs,
  // and the routine measure halts it last.
  MeasureFreeRun(*target, seconds);
  MeasureReadLatency(*target, reads);
  MeasureRoutineCalls(*target, calls);
  return 0;
}
