// Flash download of 64 KiB and 128 KiB images through NVPROBE's AG_Init download item, the
// virtual HID bus with its USB timing model (one report per direction per 1 ms frame), the
// simulated NV-Probe and the emulated Cortex-M0 whose flash controller keeps BUSY for 20 ms per
// sector erase and 31 us per word (about 2 ms per 256 bytes). Three jobs: erase, program and
// verify over flash holding other data; program only into blank flash; smart re-flash of the
// unchanged image. Each job runs three times; the median run is printed beside two references:
// the physical lower bound (the image's bytes crossing the bus once, 64 bytes per 1 ms frame,
// plus the flash controller's busy time) and the model of the exchanges the tool sent (one frame
// per report the bus carried plus the busy time); then each phase of that run with the reports
// it sent and received, what it took beyond its output frames and busy time (negative where a
// page crossed the link while the one before was programmed), its CPU time and the target
// instructions it ran. Run: build/default/bin/flash_download_bench (about a minute);
// --page-after-page times the same with an adapter that takes no block write while a routine
// runs.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "ide/driver_library.h"
#include "nvkit/fixtures_paths.h"
#include "phase_times.h"
#include "sim/probe/cortexm_probe.h"
#include "sim/vhid/bus_server.h"
#include "timed_download.h"

namespace {

namespace sim = nvkit::sim;

constexpr uint32_t kFlashSize = 128 * 1024;
constexpr uint32_t kSectorSize = 1024;
constexpr auto kSectorErase = std::chrono::microseconds(20000);
constexpr auto kWordProgram = std::chrono::microseconds(31);
constexpr double kFrameSeconds = 0.001;
constexpr uint32_t kFramePayload = 64;  // bytes one interrupt report carries
constexpr int kRuns = 3;

struct Job {
  const char* name;
  uint32_t flashOptions;
  bool flashHoldsImage;  // before the job: the image (else blank or other data, see below)
  bool flashBlank;
  bool erases;  // the model counts a sector erase per sector of the image
  bool programs;
};

constexpr Job kJobs[] = {
    {"erase+program+verify", 0x07, false, false, true, true},
    {"program into blank flash", 0x02, false, true, false, true},
    {"smart re-flash, unchanged", 0x27, true, false, false, false},
};

class Bench {
 public:
  // `pageAfterPage`: firmware that takes no block writes while a routine runs, so each page
  // waits for the one before (the driver's fallback), for comparison.
  bool Start(bool pageAfterPage) {
    probe_.writesBesideRoutine = !pageAfterPage;
    sim::CortexMConfig config;
    config.flashTiming.sectorErase = kSectorErase;
    config.flashTiming.wordProgram = kWordProgram;
    std::string error;
    target_ = sim::CortexMTarget::Create(config, error);
    if (!target_) return Fail("target: " + error);
    bus_ = nvkit::bench::StartTimedBus("flash-download-bench",
                                       std::make_unique<sim::CortexMProbe>(probe_, target_), error);
    if (!bus_) return Fail("bus: " + error);
    if (!driver_.Load(NVPROBE_PATH)) return Fail(driver_.Error());
    return true;
  }

  void Stop() {
    if (bus_) bus_->Stop();
    if (target_) target_->Halt();
  }

  // The job kRuns times; prints the median run.
  bool Run(const Job& job, uint32_t size) {
    std::vector<Measured> runs;
    for (int i = 0; i < kRuns; ++i) {
      std::optional<Measured> measured = RunOnce(job, size);
      if (!measured) return false;
      runs.push_back(std::move(*measured));
    }
    std::sort(runs.begin(), runs.end(),
              [](const Measured& a, const Measured& b) { return a.total.seconds < b.total.seconds; });
    const Measured& median = runs[runs.size() / 2];
    Print(job, size, median.total.seconds, median.total.reportsOut, median.total.reportsIn,
          runs.front().total.seconds, runs.back().total.seconds);
    for (const nvkit::bench::PhaseTime& phase : median.phases) PrintPhase(job, size, phase);
    return true;
  }

 private:
  struct Measured {
    nvkit::bench::DownloadMeasurement total;
    std::vector<nvkit::bench::PhaseTime> phases;
  };

  std::optional<Measured> RunOnce(const Job& job, uint32_t size) {
    const std::vector<uint8_t> image = nvkit::bench::Pattern(size, 0x21);
    const std::vector<uint8_t> before = job.flashHoldsImage ? image
                                        : job.flashBlank    ? std::vector<uint8_t>(size, 0xFF)
                                                            : nvkit::bench::Pattern(size, 0x77);
    if (!target_->LoadFlash(0, before)) {
      Fail("cannot preset flash");
      return std::nullopt;
    }

    nvkit::host::SessionSettings settings;
    settings.driverPath = NVPROBE_PATH;
    // SW port, no caches, no reset after connect; the fixture algorithm for all of flash.
    settings.project.options = fmt::format("-O64 -FO{} -FN1 -FF0nvfc128 -FS00 -FL0{:X} -FP0({})",
                                           job.flashOptions, kFlashSize, NVKIT_FIXTURE_ALGO);
    nvkit::bench::TimedDownload download(driver_.Exports(), settings);
    if (!download.Connect()) {
      Fail("connect failed");
      return std::nullopt;
    }
    nvkit::bench::PhaseTimes phases([this] {
      const sim::BusCounters counters = bus_->Counters(probe_.path);
      return nvkit::bench::PhaseCounters{counters.outputReports, counters.inputReports,
                                         target_->InstructionCount()};
    });
    download.SetProgressSink(
        [&phases](const AgProgress& progress) { phases.OnProgress(progress); });
    const nvkit::bench::DownloadMeasurement measured =
        download.Run(*bus_, probe_.path, {AgDownloadRange{0, size, image.data(), size}});
    if (measured.result != 0) {
      for (const std::string& line : download.Lines()) fmt::print("    {}\n", line);
      Fail(fmt::format("{}: download failed", job.name));
      return std::nullopt;
    }
    return Measured{measured, phases.Phases()};
  }

  static bool Fail(const std::string& text) {
    fmt::print("{}\n", text);
    return false;
  }

  static double EraseBusy(const Job& job, uint32_t size) {
    return job.erases ? size / kSectorSize * std::chrono::duration<double>(kSectorErase).count()
                      : 0.0;
  }
  static double ProgramBusy(const Job& job, uint32_t size) {
    return job.programs ? size / 4 * std::chrono::duration<double>(kWordProgram).count() : 0.0;
  }

  // The image's bytes cross the bus once (none when the flash holds it already) and the flash
  // is busy for its erases and word programs: nothing can be faster.
  static double LowerBound(const Job& job, uint32_t size) {
    const uint32_t dataFrames = job.programs ? (size + kFramePayload - 1) / kFramePayload : 0;
    return dataFrames * kFrameSeconds + EraseBusy(job, size) + ProgramBusy(job, size);
  }

  static void Print(const Job& job, uint32_t size, double seconds, uint64_t out, uint64_t in,
                    double fastest, double slowest) {
    const double busy = EraseBusy(job, size) + ProgramBusy(job, size);
    const double model = static_cast<double>(out + in) * kFrameSeconds + busy;
    const double bound = LowerBound(job, size);
    const double kib = size / 1024.0;
    fmt::print(
        "  {:<26} {:3} KiB median {:8.1f} ms ({:.1f}-{:.1f}) {:6.1f} KiB/s | reports out {:5} "
        "in {:5}, flash busy {:6.1f} ms | lower bound {:8.1f} ms, ratio {:.3f} | model {:8.1f} "
        "ms, ratio {:.3f}\n",
        job.name, size / 1024, seconds * 1000, fastest * 1000, slowest * 1000, kib / seconds, out,
        in, busy * 1000, bound * 1000, bound > 0 ? seconds / bound : 0.0, model * 1000,
        seconds / model);
  }

  // Per phase: the time beyond its frames and flash busy time, the CPU time of the whole process
  // (host, bus, probe and emulated core) and the instructions the emulated core executed.
  static void PrintPhase(const Job& job, uint32_t size, const nvkit::bench::PhaseTime& phase) {
    const std::string label = phase.label.substr(0, phase.label.find_last_not_of(": ") + 1);
    const double busy = label == "Erase"     ? EraseBusy(job, size)
                        : label == "Program" ? ProgramBusy(job, size)
                                             : 0.0;
    const uint64_t out = phase.counted.reportsOut;
    const double beyond = phase.wallSeconds - static_cast<double>(out) * kFrameSeconds - busy;
    fmt::print(
        "    {:<24} {:8.1f} ms, reports out {:5} in {:5}, busy {:6.1f} ms, beyond {:6.1f} ms | "
        "CPU {:7.1f} ms | target {:6.2f} M instructions\n",
        label, phase.wallSeconds * 1000, out, phase.counted.reportsIn, busy * 1000, beyond * 1000,
        phase.cpuSeconds * 1000, static_cast<double>(phase.counted.instructions) / 1e6);
  }

  sim::ProbeConfig probe_;
  std::shared_ptr<sim::CortexMTarget> target_;
  std::unique_ptr<sim::VirtualHidBus> bus_;
  nvkit::host::DriverLibrary driver_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool pageAfterPage = argc > 1 && std::string_view(argv[1]) == "--page-after-page";
  if (argc > 1 && !pageAfterPage) {
    fmt::print("usage: flash_download_bench [--page-after-page]\n");
    return 2;
  }
  Bench bench;
  if (!bench.Start(pageAfterPage)) return 1;
  fmt::print(
      "Flash download, USB timing on, flash timing {} us/sector erase, {} us/word, median of "
      "{}{}:\n",
      kSectorErase.count(), kWordProgram.count(), kRuns,
      pageAfterPage ? ", each page after the one before" : "");
  bool ok = true;
  for (const uint32_t size : {64u * 1024, 128u * 1024}) {
    for (const Job& job : kJobs) ok = bench.Run(job, size) && ok;
  }
  bench.Stop();
  return ok ? 0 : 1;
}
