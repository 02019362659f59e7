// The module's driver instance over NvxHidCtrlLib, created at first use and kept until unload.
#include "frame/driver.h"
#include "link/nvx_adapter_port.h"

namespace nvkit::nvprobe {
namespace {

void UpdateModuleWindows() {
  TheDriver().Windows().UpdateAll();
}

}  // namespace

Driver& TheDriver() {
  static NvxAdapterPort port;
  static Driver driver(port, UpdateModuleWindows);
  return driver;
}

}  // namespace nvkit::nvprobe
