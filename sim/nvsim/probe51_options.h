// nvsim's options for the NV-Probe with an NVE500 8051 target (--device probe-8051), in their
// own group.
#pragma once

#include <string>

#include "sim/mcs51/mcs51_target.h"
#include "sim/probe51/probe51_config.h"

namespace CLI {
class App;
}

namespace nvkit::sim::nvsim {

inline constexpr const char* kDeviceProbe8051 = "probe-8051";

struct Probe51Options {
  Probe51Config probe;
  mcs51::Mcs51Config chip;
};

// --chip-id, --customer-code, --bp-limit, --fail-reset, --fail-erase and the flash timing.
// The chip's flash size comes from the shared --flash-size.
void AddProbe51Options(CLI::App& app, Probe51Options& options);

}  // namespace nvkit::sim::nvsim
