// usbwriter_run_bench: one programming run per timing class through the virtual HID bus with the
// USB timing model (1 ms per feature report) and the simulated chips' busy times on. Beside each
// measured run it prints the waits the run mandates: every Delay at its specified duration (from
// 5 ms on twice the argument, below that the argument) plus one frame per feature report. Then
// four devices programmed one after the other and at once. Chip names as arguments run only
// those rows (for repeated runs of one timing class).
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/timing.h"
#include "sim/isp/isp_chip.h"
#include "sim/vhid/bus_server.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/chips/shipped_defaults.h"
#include "usbwriter/run/programming_worker.h"
#include "usbwriter/test_images.h"

namespace {

namespace chips = nvkit::usbwriter::chips;
namespace run = nvkit::usbwriter::run;
using Clock = std::chrono::steady_clock;

// Counts nothing, shows nothing: the bench looks at the result and the clock only.
class QuietReporter final : public run::RunReporter {
 public:
  void Progress(int, int) override {}
  void Status(int, run::RunStatus) override {}
  void Log(int, const std::string&) override {}
  void Message(int, const std::string& text, const std::string&) override {
    fmt::print("  box: {}\n", text);
  }
  bool Ask(int, const std::string&, const std::string&) override { return false; }
  void DeviceStarted(int) override {}
  void DeviceFinished(int, bool) override {}
};

struct Bench {
  std::string folder;
  std::unique_ptr<nvkit::sim::VirtualHidBus> bus;
  std::vector<std::string> paths;
};

Bench StartBus(const std::string& model, int devices) {
  Bench bench;
  bench.folder = nvkit::test::MakeTempFolder("usbwriter-bench");
  nvkit::sim::BusOptions options;
  options.usbTiming = true;
  bench.bus = std::make_unique<nvkit::sim::VirtualHidBus>(bench.folder + "/bus.sock", options);
  for (int i = 0; i < devices; ++i) {
    nvkit::sim::IspChipConfig config = *nvkit::sim::IspChipConfigFor(model);
    config.path = fmt::format("isp-{}", i);
    config.serial = fmt::format("ISP{:06d}", i + 1);
    config.timing = true;
    bench.bus->AddDevice(std::make_unique<nvkit::sim::IspChip>(config));
    bench.paths.push_back(config.path);
  }
  std::string error;
  if (!bench.bus->Start(&error)) fmt::print("bus: {}\n", error);
  ::setenv("NV_VHID_SOCKET", bench.bus->SocketPath().c_str(), 1);
  return bench;
}

struct Measured {
  bool ok = false;
  double seconds = 0;
  double mandatedSeconds = 0;
  double delaySeconds = 0;   // what the Delay calls took on the clock
  double delayMandated = 0;  // what they should take
  uint64_t delayCalls = 0;
  uint64_t frames = 0;
};

Measured Program(const std::string& model, int devices, bool parallel) {
  Bench bench = StartBus(model, devices);
  const int type = chips::ChipTypeOf(model);
  run::RunParameters parameters = run::ParametersFor(type);
  parameters.image = nvkit::test::ImageFor(model, 0);
  parameters.deviceMask = (1 << devices) - 1;
  parameters.parallel = parallel;
  std::string problem;
  run::PackPassword(chips::kShippedIspPassword, parameters.password, problem);
  std::atomic<uint64_t> mandatedUs{0};
  std::atomic<uint64_t> delayedNs{0};
  std::atomic<uint64_t> delayCalls{0};
  parameters.delay = [&](uint32_t ms) {
    mandatedUs += uint64_t{ms >= 5 ? 2 * ms : ms} * 1000;
    const auto entered = Clock::now();
    nvkit::platform::Delay(ms);
    delayedNs += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - entered).count());
    ++delayCalls;
  };
  nvkit::usbwriter::transport::HidTransport transport;
  transport.Set_Feature_Size(chips::ChipTypeRecordOf(type).reportDataBytes);
  Measured measured;
  if (transport.Open_HID(parameters.vendorId, parameters.productId) != 0) return measured;
  QuietReporter reporter;
  const auto start = Clock::now();
  const run::RunResult result = run::RunProgramming(parameters, transport, reporter);
  measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measured.ok = std::all_of(result.devices.begin(), result.devices.end(),
                            [](const run::DeviceResult& d) { return d.success; });
  uint64_t frames = 0;
  for (const std::string& path : bench.paths) frames += bench.bus->Counters(path).featureTransfers;
  // One device at a time: its waits and frames add up; at once, the slowest device's do.
  const double perRun = parallel ? 1.0 / devices : 1.0;
  measured.delaySeconds = static_cast<double>(delayedNs) / 1e9;
  measured.delayMandated = static_cast<double>(mandatedUs) / 1e6;
  measured.delayCalls = delayCalls;
  measured.frames = frames;
  measured.mandatedSeconds =
      (static_cast<double>(mandatedUs) / 1e6 + static_cast<double>(frames) / 1000.0) * perRun;
  bench.bus->Stop();
  std::filesystem::remove_all(bench.folder);
  return measured;
}

}  // namespace

// Without arguments every row and the four-device runs; with chip names only those rows.
int main(int argc, char** argv) {
  struct Row {
    int timingClass;
    const char* model;
  };
  const Row rows[] = {{0, "NVU101"}, {0, "NVU181B"}, {2, "NVU117D"}, {2, "NVM33x"},
                      {2, "NVM31x"}, {3, "NVU131"},  {4, "NVU161"}};
  const std::vector<std::string> chosen(argv + 1, argv + argc);
  // Beyond the ratio: how many Delay calls the run made and how far their sum overshot the
  // mandated durations, and the time that was neither in a Delay nor a counted frame.
  fmt::print("{:<6} {:<8} {:>10} {:>12} {:>7} | {:>6} {:>13} {:>9}\n", "class", "chip", "run s",
             "mandated s", "ratio", "delays", "overshoot ms", "other ms");
  if (chosen.empty()) fmt::print("{:<6} {:<8} {:>10}\n", "1", "-", "no chip type uses it");
  bool ok = true;
  for (const Row& row : rows) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), row.model) == chosen.end())
      continue;
    const Measured m = Program(row.model, 1, false);
    ok = ok && m.ok;
    fmt::print("{:<6} {:<8} {:>10.3f} {:>12.3f} {:>7.3f} | {:>6} {:>13.1f} {:>9.1f}{}\n",
               row.timingClass, row.model, m.seconds, m.mandatedSeconds,
               m.seconds / m.mandatedSeconds, m.delayCalls,
               (m.delaySeconds - m.delayMandated) * 1000,
               (m.seconds - m.delaySeconds - static_cast<double>(m.frames) / 1000) * 1000,
               m.ok ? "" : "  FAILED");
  }
  if (!chosen.empty()) return ok ? 0 : 1;
  const Measured sequential = Program("NVM33x", 4, false);
  const Measured parallel = Program("NVM33x", 4, true);
  fmt::print(
      "\nfour NVM33x: one after the other {:.3f} s{}, at once {:.3f} s{} (speed-up {:.2f})\n",
      sequential.seconds, sequential.ok ? "" : " FAILED", parallel.seconds,
      parallel.ok ? "" : " FAILED", sequential.seconds / parallel.seconds);
  return ok && sequential.ok && parallel.ok ? 0 : 1;
}
