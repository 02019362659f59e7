// The module's driver instance over NvxHidCtrlLib, created at first use and kept until unload.
#include "frame/driver.h"
#include "frame/hand_overs_of.h"
#include "link/nvx_adapter_port.h"

namespace nvkit::nvprobe {

Driver& TheDriver() {
  static NvxAdapterPort port;
  static Driver driver(port, HandOversOf<TheDriver>());
  return driver;
}

}  // namespace nvkit::nvprobe
