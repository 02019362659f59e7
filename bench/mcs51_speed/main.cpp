// Measures the 8051 core: instructions per second of the SDCC fixtures stepped in a tight loop
// (the core alone), and of the chip running free on its own thread with code breakpoints set
// (as the probe runs it).
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <thread>

#include "image/image.h"
#include "nvkit/fixtures_paths.h"
#include "sim/mcs51/mcs51_target.h"

namespace {

using Clock = std::chrono::steady_clock;
using nvkit::sim::mcs51::Mcs51Core;
using nvkit::sim::mcs51::Mcs51Target;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Reads the Intel HEX file and hands each segment to `place`, so one loader serves both the bare
// core's code array and the chip's flash.
template <typename Memory>
bool Load(Memory&& place, const char* path) {
  const nvkit::image::ReadResult image =
      nvkit::image::ReadImageFile(path, nvkit::image::Format::kIntelHex);
  if (!image) {
    fmt::print(stderr, "{}\n", image.error);
    return false;
  }
  for (const nvkit::image::Segment& segment : image.image->segments) place(segment);
  return true;
}

bool MeasureCore(const char* name, const char* path, uint64_t instructions) {
  auto core = std::make_unique<Mcs51Core>();
  if (!Load(
          [&](const auto& s) {
            // Each segment is copied to its own address in the core's code memory.
            std::copy(s.bytes.begin(), s.bytes.end(), core->code.begin() + s.address);
          },
          path))
    return false;
  const auto start = Clock::now();
  // Only the Step calls are timed; loading is excluded.
  for (uint64_t i = 0; i < instructions; ++i) core->Step();
  const double elapsed = Seconds(Clock::now() - start);
  // Cycles times 12 clocks per second gives the clock of a 12-clock 8051 that would match: 50
  // million cycles in 2 s is 300 MHz.
  fmt::print(
      "core, {:<11} {:6.1f} million instructions/s ({} in {:.2f} s, {:.1f} MHz 12-clock "
      "equivalent)\n",
      name, instructions / elapsed / 1e6, instructions, elapsed, core->cycles * 12 / elapsed / 1e6);
  return true;
}

bool MeasureChip(const char* path, double seconds) {
  Mcs51Target chip({.flashSize = 0x10000, .breakpointLimit = 4, .flashTiming = {}});
  if (!Load([&](const auto& s) { chip.LoadFlash(s.address, s.bytes); }, path)) return false;
  // Four breakpoints, the limit the chip is configured with, so the free run pays for checking
  // them.
  for (uint16_t address : {0xF000, 0xF100, 0xF200, 0xF300}) chip.SetBreakpoint(address);
  // The chip runs on its own thread, so the elapsed time spans the sleep plus the halt. The
  // instruction count is read only after Halt.
  chip.Run();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  chip.Halt();
  const double elapsed = Seconds(Clock::now() - start);
  fmt::print(
      "chip, free run:   {:6.1f} million instructions/s with 4 breakpoints ({} in {:.2f} s)\n",
      chip.InstructionCount() / elapsed / 1e6, chip.InstructionCount(), elapsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"mcs51_speed - speed of the 8051 core and of the simulated NVE500 chip"};
  uint64_t instructions = 50'000'000;
  double seconds = 2.0;
  app.add_option("--instructions", instructions, "instructions per core measurement");
  app.add_option("--seconds", seconds, "length of the free-run measurement");
  CLI11_PARSE(app, argc, argv);
  // && stops at the first failing measurement, and the rest are skipped.
  const bool ok = MeasureCore("counter:", NVKIT_FIXTURE_MCS51_COUNTER, instructions) &&
                  MeasureCore("xdata_fill:", NVKIT_FIXTURE_MCS51_XDATA_FILL, instructions) &&
                  MeasureCore("addressing:", NVKIT_FIXTURE_MCS51_ADDRESSING, instructions) &&
                  MeasureChip(NVKIT_FIXTURE_MCS51_COUNTER, seconds);
  return ok ? 0 : 1;
}
