// ledger_per_device_bench: what the rolling-code ledger adds to each device: reserve a value,
// then (after the chip's programming, stood in for by a pause) confirm it and write the
// production log's row, as a programming run does, from eight station processes at once. Once on
// a PostgreSQL server of its own (local socket), once on one SQLite file all stations share.
// Prints per-device ledger times (mean, median, 95th percentile, worst) and their share of a
// device's programming time. Arguments: that programming time in ms [3167: four NVM33x at once
// in usbwriter_run_bench], the pause in ms [250: shorter than any chip, so the stations meet
// more often than on a line].
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/postgres_server.h"
#include "usbwriter/rolling/rolling_code_ledger.h"

namespace {

namespace rolling = nvkit::usbwriter::rolling;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 8;
constexpr int kDevicesPerStation = 40;

std::string StationSettings(const std::string& folder, int station) {
  const std::string dir = fmt::format("{}/station{}", folder, station);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/fw.INI";
  std::ofstream(path) << "[Rolling Code]\nAddress=0x100\nWord_Length=2\nCount=1000\nStep=1\n";
  return path;
}

// One station: its per-device times in microseconds, written to `out`.
int Station(const std::string& settings, const std::string& url, int station, int pauseMs,
            const std::string& out) {
  rolling::LedgerOptions options;
  options.url = url;
  options.station = fmt::format("station-{}", station);
  options.chip = "NVM31x";
  options.imageName = "fw.bin";
  options.imageChecksum = "1234";
  std::string notice, error;
  auto ledger = rolling::RollingCodeLedger::Open(settings, nvkit::usbwriter::chips::ChipTypeOf(
                                                               "NVM31x"),
                                                 options, notice, error);
  if (!ledger) {
    fmt::print(stderr, "{}\n", error);
    return 1;
  }
  std::ofstream times(out);
  for (int device = 0; device < kDevicesPerStation; ++device) {
    const auto start = Clock::now();
    auto reservation = ledger->Reserve({"isp-0", fmt::format("ISP{:06d}", device)}, error);
    const auto reserved = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    const auto programmed = Clock::now();
    if (!reservation || !ledger->Finish(*reservation, true, "", error)) {
      fmt::print(stderr, "{}\n", error);
      return 1;
    }
    const auto spent = (reserved - start) + (Clock::now() - programmed);
    times << std::chrono::duration_cast<std::chrono::microseconds>(spent).count() << "\n";
  }
  return 0;
}

void Measure(const std::string& name, const std::string& folder, const std::string& url,
             double deviceMs, int pauseMs) {
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const std::string settings = StationSettings(folder + "/" + name, s);
    const pid_t pid = ::fork();
    if (pid == 0)
      ::_exit(Station(settings, url, s, pauseMs, fmt::format("{}/{}-{}.times", folder, name, s)));
    children.push_back(pid);
  }
  bool ok = true;
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::vector<double> ms;
  for (int s = 0; s < kStations; ++s) {
    std::ifstream in(fmt::format("{}/{}-{}.times", folder, name, s));
    for (long us; in >> us;) ms.push_back(static_cast<double>(us) / 1000.0);
  }
  if (!ok || ms.empty()) {
    fmt::print("{}: a station failed\n", name);
    return;
  }
  std::sort(ms.begin(), ms.end());
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  fmt::print(
      "{:<10} {} stations x {} devices: per device mean {:.2f} ms, median {:.2f} ms, p95 "
      "{:.2f} ms, worst {:.2f} ms; mean = {:.2f} % of {:.0f} ms programming (target <= 2 %)\n",
      name, kStations, kDevicesPerStation, mean, ms[ms.size() / 2], ms[ms.size() * 95 / 100],
      ms.back(), 100.0 * mean / deviceMs, deviceMs);
}

}  // namespace

int main(int argc, char** argv) {
  const double deviceMs = argc > 1 ? std::atof(argv[1]) : 3167.0;
  const int pauseMs = argc > 2 ? std::atoi(argv[2]) : 250;
  std::string folder = (std::filesystem::temp_directory_path() / "ledger-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  nvkit::test::PostgresServer server;
  if (!server.Start()) {
    fmt::print("PostgreSQL: {}\n", server.Problem());
  } else {
    Measure("postgresql", folder, server.Url(), deviceMs, pauseMs);
  }
  Measure("sqlite", folder, "sqlite:" + folder + "/line.sqlite", deviceMs, pauseMs);
  std::filesystem::remove_all(folder);
  return 0;
}
