#include "timed_download.h"

#include <chrono>

namespace nvkit::bench {

TimedDownload::TimedDownload(const host::DriverExports& driver,
                             const host::SessionSettings& settings)
    : session_(driver, settings, boxes_,
               [this](std::string_view line) { lines_.emplace_back(line); }) {}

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

}  // namespace nvkit::bench
