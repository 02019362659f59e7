// The programming run: every device of the mask in turn (or all at once), each put into its boot
// firmware, checked and programmed, with a rolling-code value of its own when one is kept.
//
// Contract: blocks until the run is over; the GUI calls it on its worker thread, usbwriter-cli
// on its main thread. `devices` is the device table of the last search; it is copied, so each
// worker selects its device without disturbing another.
#pragma once

#include <string>
#include <vector>

#include "usbwriter/run/run_parameters.h"
#include "usbwriter/run/run_reporter.h"
#include "usbwriter/transport/hid_transport.h"

namespace nvkit::usbwriter::run {

inline constexpr uint32_t kBetweenDevicesMs = 500;

struct DeviceResult {
  int device = 0;
  bool success = false;
  bool started = true;       // false: the run was stopped before this device
  std::string rollingValue;  // the value the chip received, when the run keeps one
};

struct RunResult {
  bool lastResult = false;  // the result of the highest device of the mask
  std::vector<DeviceResult> devices;
  double seconds = 0;
};

RunResult RunProgramming(const RunParameters& parameters, const transport::HidTransport& devices,
                         RunReporter& reporter);

}  // namespace nvkit::usbwriter::run
