// Flash download of 16 KiB (the whole flash of the simulated NVE500) through NVPROBE51's AG_Init
// items 19 and 20: erase, program and verify. The virtual HID bus runs its USB timing model (one
// report per direction per 1 ms frame) and the chip its flash timing model (a chip erase and a
// time per byte programmed). The bus and the devices are the ones nvsim serves, in this process.
// Printed beside a model: every exchange is one request and one reply frame (Connect and erase,
// then ceil(n/56) program and ceil(n/56) read-back exchanges), plus the flash busy time.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <vector>

#include "ide/driver_library.h"
#include "sim/mcs51/mcs51_target.h"
#include "sim/probe51/mcs51_probe.h"
#include "sim/vhid/bus_server.h"
#include "timed_download.h"

namespace {

namespace sim = nvkit::sim;

constexpr uint32_t kChunk = 56;
constexpr uint32_t kEraseExchanges = 2;  // Connect, Erase chip
constexpr double kFrameSeconds = 0.001;

struct Timing {
  unsigned chipEraseMs = 20;
  unsigned byteProgramUs = 20;
};

class Bench {
 public:
  explicit Bench(const Timing& timing) : timing_(timing) {}

  bool Start() {
    sim::mcs51::Mcs51Config chip;
    chip.flashSize = 0x4000;
    chip.flashTiming.chipErase = std::chrono::milliseconds(timing_.chipEraseMs);
    chip.flashTiming.byteProgram = std::chrono::microseconds(timing_.byteProgramUs);
    target_ = std::make_shared<sim::mcs51::Mcs51Target>(chip);
    std::string error;
    bus_ = nvkit::bench::StartTimedBus("flash51-download-bench",
                                       std::make_unique<sim::Mcs51Probe>(probe_, target_), error);
    if (!bus_) return Fail("bus: " + error);
    if (!driver_.Load(NVPROBE51_PATH)) return Fail(driver_.Error());
    return true;
  }

  void Stop() {
    if (bus_) bus_->Stop();
    if (target_) target_->Halt();
  }

  bool Run(uint32_t size) {
    const std::vector<uint8_t> image = nvkit::bench::Pattern(size, 0x21);
    if (!target_->LoadFlash(0, nvkit::bench::Pattern(size, 0x77)))
      return Fail("cannot preset flash");

    nvkit::host::SessionSettings settings;
    settings.driverPath = NVPROBE51_PATH;
    settings.project.options = "-S1 -B115200 -O1792";  // erase, program, verify
    nvkit::bench::TimedDownload download(driver_.Exports(), settings);
    if (!download.Connect()) return Fail("connect failed");
    const nvkit::bench::DownloadMeasurement measured =
        download.Run(*bus_, probe_.path, {AgDownloadRange{0, size, image.data(), size}});
    const bool flashed = target_->WithCore([&](sim::mcs51::Mcs51Core& core) {
      return std::equal(image.begin(), image.end(), core.code.begin());
    });
    if (measured.result != 0 || !flashed) {
      for (const std::string& line : download.Lines()) fmt::print("    {}", line);
      return Fail("download failed");
    }
    Print(size, measured);
    return true;
  }

 private:
  static bool Fail(const std::string& text) {
    fmt::print("{}\n", text);
    return false;
  }

  void Print(uint32_t size, const nvkit::bench::DownloadMeasurement& measured) const {
    const double seconds = measured.seconds;
    const uint64_t chunks = (size + kChunk - 1) / kChunk;
    const uint64_t exchanges = kEraseExchanges + 2 * chunks;
    const double busy = timing_.chipEraseMs / 1e3 + size * (timing_.byteProgramUs / 1e6);
    const double model = static_cast<double>(2 * exchanges) * kFrameSeconds + busy;
    const double kib = size / 1024.0;
    fmt::print(
        "  {:3} KiB {:8.1f} ms {:5.2f} KiB/s | exchanges {} (model) / reports out {} in {} "
        "(bus) | flash busy {:6.1f} ms | model {:8.1f} ms {:5.2f} KiB/s | ratio {:.3f}\n",
        size / 1024, seconds * 1000, kib / seconds, exchanges, measured.reportsOut,
        measured.reportsIn, busy * 1000, model * 1000, kib / model, seconds / model);
  }

  Timing timing_;
  sim::Probe51Config probe_;
  std::shared_ptr<sim::mcs51::Mcs51Target> target_;
  std::unique_ptr<sim::VirtualHidBus> bus_;
  nvkit::host::DriverLibrary driver_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "flash51_download_bench - 16 KiB download through NVPROBE51 with USB and flash "
      "timing models"};
  Timing timing;
  unsigned runs = 3;
  app.add_option("--chip-erase-ms", timing.chipEraseMs, "flash timing: chip erase");
  app.add_option("--byte-program-us", timing.byteProgramUs, "flash timing: per byte programmed");
  app.add_option("--runs", runs, "downloads to measure");
  CLI11_PARSE(app, argc, argv);
  Bench bench(timing);
  if (!bench.Start()) return 1;
  fmt::print(
      "Flash download (erase, program, verify), USB timing on, flash timing {} ms chip "
      "erase, {} us/byte:\n",
      timing.chipEraseMs, timing.byteProgramUs);
  bool ok = true;
  for (unsigned run = 0; run < runs; ++run) ok = bench.Run(16 * 1024) && ok;
  bench.Stop();
  return ok ? 0 : 1;
}
