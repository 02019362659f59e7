// What a run did to each chip, said at its end: one headline ("2 of 2 programmed and verified")
// and one line per device naming it and the state it was left in.
#pragma once

#include <string>
#include <vector>

namespace nvkit::usbwriter::workflow {

struct DeviceOutcome {
  int device = 0;     // index in the device table
  std::string name;   // as DEVICE LIST showed it
  bool started = true;
  bool success = false;
  std::string reason;  // why it failed: the box or log line that ended it
};

struct RunSummary {
  std::string headline;
  std::vector<std::string> deviceLines;
};

RunSummary SummarizeRun(const std::vector<DeviceOutcome>& outcomes);

// "No. 001 (1-1.2:1.0)": the run's number of a device with its name.
std::string DeviceTitle(int device, const std::string& name);

}  // namespace nvkit::usbwriter::workflow
