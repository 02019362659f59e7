/*
 * Helpers for download benches. StartTimedBus stands up a USB-timed virtual HID bus for one device
 * on a per-process socket and exports NV_VHID_SOCKET. TimedDownload wraps an IDE session that
 * collects the driver's output lines. Connect takes the session through open, hand-over and
 * connect; Run then sets the ranges, runs the flash download, and reads the wall clock and the
 * probe's report counters before and after it.
 */
#include "timed_download.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace nvkit::bench {

std::unique_ptr<sim::VirtualHidBus> StartTimedBus(const std::string& name,
                                                  std::unique_ptr<sim::DeviceModel> device,
                                                  std::string& error) {
  const std::string socket =
      (std::filesystem::temp_directory_path() / fmt::format("{}-{}.sock", name, ::getpid()))
          .string();
  sim::BusOptions options;
  options.usbTiming = true;
  auto bus = std::make_unique<sim::VirtualHidBus>(socket, options);
  bus->AddDevice(std::move(device));
  if (!bus->Start(&error)) return nullptr;
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);
  return bus;
}

// boxes_ and lines_ are declared before session_, so both already exist when the session is built
// with boxes_ and with a sink that appends to lines_.
TimedDownload::TimedDownload(const host::DriverExports& driver,
                             const host::SessionSettings& settings)
    : session_(driver, settings, boxes_,
               [this](std::string_view line) { lines_.emplace_back(line); }) {}

// This runs before any member is destroyed, so the session ends while boxes_ and lines_ are still
// alive.
TimedDownload::~TimedDownload() {
  session_.EndSession();
}

bool TimedDownload::Connect() {
  session_.OpenProject();
  session_.HandOver();
  return session_.Connect() == 0;
}

DownloadMeasurement TimedDownload::Run(sim::VirtualHidBus& bus, const std::string& probePath,
                                       std::vector<AgDownloadRange> ranges) {
  session_.SetDownloadRanges(std::move(ranges));
  // The counters are read after the ranges are set, so only the download itself is counted; the
  // bus may carry traffic for other devices, hence the probe's path.
  const sim::BusCounters start = bus.Counters(probePath);
  const auto started = std::chrono::steady_clock::now();
  DownloadMeasurement measured;
  measured.result = session_.FlashDownload();
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const sim::BusCounters end = bus.Counters(probePath);
  measured.reportsOut = end.outputReports - start.outputReports;
  measured.reportsIn = end.inputReports - start.inputReports;
  return measured;
}

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The i >> 9 term adds one every 512 bytes, so pages differ. With seed 0x21, byte 0 is 0x21 and
  // byte 512 is 0x22, because 512 * 13 is a multiple of 256.
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
  return bytes;
}

}  // namespace nvkit::bench
