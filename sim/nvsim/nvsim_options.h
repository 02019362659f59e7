// Everything nvsim can be told on its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "sim/cortexm/cortexm_target.h"
#include "sim/nvsim/probe51_options.h"
#include "sim/nvsim/isp_chip_options.h"
#include "sim/probe/probe_config.h"
#include "sim/vhid/fault_plan.h"

namespace CLI {
class App;
}

namespace nvkit::sim::nvsim {

// The devices nvsim can put on the bus (kDeviceProbe8051: probe51_options.h).
inline constexpr const char* kDeviceProbeCortexM = "probe-cortexm";

struct ImageOption {
  std::string path;  // empty: flash stays erased
  image::Format format = image::Format::kAuto;
  uint32_t binaryBase = 0;
};

struct NvsimOptions {
  std::string socketPath;  // empty: DefaultSocketPath()
  std::vector<std::string> devices;
  std::vector<IspChipOptions> ispChips;  // one per "isp:MODEL" of `devices`
  ProbeConfig probe;
  CortexMConfig target;
  Probe51Options probe51;
  ImageOption image;
  std::string flashImageOut;  // empty: flash is not written out at the end
  bool usbTiming = false;
  FaultPlan faults;
  std::string logPath;  // empty: no command log; "-": stderr
};

// Declares every option on `app`, storing into `options`.
void AddOptions(CLI::App& app, NvsimOptions& options);
// $XDG_RUNTIME_DIR/nvsim.sock, else /tmp/nvsim-<uid>.sock.
std::string DefaultSocketPath();

}  // namespace nvkit::sim::nvsim
