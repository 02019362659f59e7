// The ISP chips of one simulation: put on the bus at start, their memory written out at the end.
#pragma once

#include <string>
#include <vector>

#include "sim/isp/isp_chip.h"
#include "sim/nvsim/isp_chip_options.h"
#include "sim/vhid/bus_server.h"

namespace nvkit::sim::nvsim {

class IspChipSet {
 public:
  // Adds every chip to `bus`; `timing` makes erase and programming take their time. False with
  // `error` set when a chip cannot be added. `log` may be null and must outlive the bus.
  bool AddTo(VirtualHidBus& bus, const std::vector<IspChipOptions>& chips, bool timing,
             probe::CommandLog* log, std::string& error);
  // Writes the image of every chip that asked for one; call after the bus stopped. False with
  // `error` naming the files that could not be written.
  bool WriteImages(std::string& error) const;

 private:
  struct ImageOut {
    const IspChip* chip;  // owned by the bus, which keeps its devices until it is destroyed
    std::string path;
  };
  std::vector<ImageOut> images_;
};

}  // namespace nvkit::sim::nvsim
