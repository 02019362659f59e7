// Measures round trips over the virtual HID bus: the platform layer's 65-byte report echo, the
// drivers' 64-byte exchange through NvxHidCtrlLib, and a 901-byte block reply (15 reports), each
// with the USB timing model off and on.
#include "platform/hid/hid_device.h"
#include "sim/vhid/burst_device.h"
#include "sim/vhid/bus_server.h"
#include "sim/vhid/echo_device.h"

#include <nvkit/build_config.h>
#include <nvkit/nvx_hid.h>

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The echo and burst devices share this vendor and differ only by product ID, which
// NVX_OpenHIDWithID selects.
constexpr uint16_t kVendor = NVKIT_ADAPTER_VID;
constexpr uint16_t kEchoPid = 0x7601;
constexpr uint16_t kBurstPid = 0x5700;
// Sent as the command's first byte; the reply must total exactly kBlockBytes.
constexpr uint8_t kBlockReports = 15;
constexpr uint32_t kBlockBytes = 901;

// Microseconds per round trip.
struct Figures {
  double meanUs;
  double medianUs;
  double p99Us;
};

// Runs `once` `count` times; false from `once` aborts the run.
std::optional<Figures> Measure(int count, const std::function<bool()>& once) {
  // One failed call discards the whole series, and Print shows FAILED. Percentiles are taken by
  // index into the sorted times: with 2000 runs the median is micros[1000] and p99 is
  // micros[1980].
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (!once()) return std::nullopt;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  const double mean = std::accumulate(micros.begin(), micros.end(), 0.0) / micros.size();
  return Figures{mean, micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// Throughput from the mean: 64 bytes at a 2000 us mean is 64 / 2000 * 1e6 / 1024 = 31.25 KiB/s.
void Print(const char* what, bool timing, const std::optional<Figures>& figures, double bytes) {
  if (!figures) {
    fmt::print("{:<34} {:<6} FAILED\n", what, timing ? "on" : "off");
    return;
  }
  fmt::print("{:<34} {:<6} {:>10.1f} {:>10.1f} {:>10.1f} {:>12.1f}\n", what, timing ? "on" : "off",
             figures->meanUs, figures->medianUs, figures->p99Us, bytes / figures->meanUs * 1e6 / 1024);
}

// Passes only if all 65 bytes were written and a reply arrives within 2000 ms identical to the
// report.
bool PlatformEcho(nvkit::platform::hid::Device& device) {
  std::array<uint8_t, 65> report{};
  report[1] = 0x5A;
  std::array<uint8_t, 65> reply{};
  return device.Write(report) == report.size() &&
         device.Read(reply, 2000).status == nvkit::platform::hid::ReadStatus::Ok && reply == report;
}

// The write check expects 65 for the 64 bytes given; the read must return 64 bytes equal to the
// command.
bool LibraryExchange() {
  std::array<uint8_t, 64> command{};
  command[0] = 0x5A;
  std::array<uint8_t, 64> reply{};
  return NVX_HIDReportOut(0, command.data(), 64, 0) == 65 &&
         NVX_HIDReportIn(0, reply.data(), 64, 2000) == 64 && reply == command;
}

// Only the reply's length is checked, not its content.
bool LibraryBlock() {
  const std::array<uint8_t, 64> command{kBlockReports};
  std::array<uint8_t, kBlockBytes> reply{};
  return NVX_HIDReportOut(0, command.data(), 64, 0) == 65 &&
         NVX_HIDReportIn(0, reply.data(), kBlockBytes, 2000) == kBlockBytes;
}

// A fresh bus per timing mode on the same socket path; a bus that fails to start ends the program.
void RunSuite(const std::string& socketPath, bool timing, int count) {
  nvkit::sim::VirtualHidBus bus(socketPath, {.usbTiming = timing, .faults = {}});
  bus.AddDevice(std::make_unique<nvkit::sim::EchoDevice>(
      nvkit::sim::EchoDescriptor(kVendor, kEchoPid, "vhid/echo")));
  bus.AddDevice(std::make_unique<nvkit::sim::BurstDevice>(
      nvkit::sim::EchoDescriptor(kVendor, kBurstPid, "vhid/burst")));
  std::string error;
  if (!bus.Start(&error)) {
    fmt::print(stderr, "{}\n", error);
    std::exit(1);
  }
  ::setenv(nvkit::platform::hid::kVirtualBusVariable, socketPath.c_str(), 1);

  // A device that fails to open yields a FAILED row instead of aborting the suite.
  auto device = nvkit::platform::hid::Open("vhid/echo");
  Print("platform 65-byte echo", timing,
        device ? Measure(count, [&] { return PlatformEcho(*device); }) : std::nullopt, 65);
  // Closes the platform handle before the library opens devices of its own.
  device.reset();

  NVX_OpenHIDWithID(kVendor, kEchoPid);
  Print("NvxHidCtrlLib 64-byte exchange", timing, Measure(count, LibraryExchange), 64);
  NVX_OpenHIDWithID(kVendor, kBurstPid);
  // Fewer block round trips, at least 10: 2000 gives 200.
  Print("NvxHidCtrlLib 901-byte block", timing, Measure(std::max(count / 10, 10), LibraryBlock),
        kBlockBytes);
  NVX_CloseHID();
  bus.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Round trips over the virtual HID bus"};
  int count = 2000;
  // The minimum of 10 keeps Measure's vector non-empty for its median and p99 indexes.
  app.add_option("-n,--count", count, "Round trips per figure")->check(CLI::Range(10, 1000000));
  CLI11_PARSE(app, argc, argv);

  const auto folder = std::filesystem::temp_directory_path() /
                      fmt::format("nvkit-hid-bench-{}", ::getpid());
  std::filesystem::create_directories(folder);
  fmt::print("{:<34} {:<6} {:>10} {:>10} {:>10} {:>12}\n", "round trip", "timing", "mean us",
             "median us", "p99 us", "KiB/s");
  // Timing off first, then on, each suite stopping its bus before the next starts.
  for (const bool timing : {false, true}) RunSuite((folder / "bus.sock").string(), timing, count);
  std::filesystem::remove_all(folder);
  return 0;
}
