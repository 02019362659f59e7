// The bus a download bench runs on, and a flash download measured end to end: a driver loaded as
// the IDE loads it is connected with the given project texts, then AG_Init's download items run
// over the ranges while the clock and the bus's report counters for the probe are read around them.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ide/driver_library.h"
#include "ide/ide_session.h"
#include "platform/message_box.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::bench {

// Starts a virtual HID bus with the USB timing model serving `device` on a socket of its own
// (named after `name` and this process) and points NV_VHID_SOCKET at it; null with `error` set
// when it cannot start.
std::unique_ptr<sim::VirtualHidBus> StartTimedBus(const std::string& name,
                                                  std::unique_ptr<sim::DeviceModel> device,
                                                  std::string& error);

// `size` bytes of an image that varies from byte to byte and from page to page, from `seed`.
std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed);

struct DownloadMeasurement {
  int32_t result = 1;  // the driver's: 0 done
  double seconds = 0;
  uint64_t reportsOut = 0;
  uint64_t reportsIn = 0;
};

class TimedDownload {
 public:
  TimedDownload(const host::DriverExports& driver, const host::SessionSettings& settings);
  // Ends the session.
  ~TimedDownload();
  TimedDownload(const TimedDownload&) = delete;
  TimedDownload& operator=(const TimedDownload&) = delete;

  // Opens the project, hands over and connects; false when the connect failed.
  bool Connect();
  // The ranges' bytes must outlive the call.
  DownloadMeasurement Run(sim::VirtualHidBus& bus, const std::string& probePath,
                          std::vector<AgDownloadRange> ranges);
  // Receives the driver's progress notifications during Run.
  void SetProgressSink(host::IdeSession::ProgressSink sink) {
    session_.SetProgressSink(std::move(sink));
  }
  // The driver's output lines so far.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  platform::ConsoleMessageBox boxes_{platform::ConsoleMessageBox::Policy::DefaultButton};
  std::vector<std::string> lines_;
  host::IdeSession session_;
};

}  // namespace nvkit::bench
