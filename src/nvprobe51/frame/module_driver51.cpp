// The module's driver: NvxHidCtrlLib bound from <root>/C51/NVPROBE at first use (the IDE's
// first call), kept until unload. Its dialogs come from the dialog library beside the driver.
#include "common/common_use_fun.h"
#include "frame/driver51.h"
#include "frame/library_dialogs51.h"
#include "link/bound_hid_library.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace nvkit::nvprobe51 {
namespace {

struct Module {
  Module() : root(CCommonUseFun().GetInstallRoot()) {
    const std::string name = platform::SharedLibraryFileName("NvxHidCtrlLib");
    if (!library.Load(root + "/C51/NVPROBE/" + name)) {
      platform::MessageBox("Load library \"" + name + "\" failed!", kDriverName, platform::MB_OK);
    }
  }

  std::string root;
  BoundHidLibrary library;
};

}  // namespace

Driver51& TheDriver51() {
  static Module module;
  static Driver51 driver(module.library, module.root,
                         platform::ModulePathOf(reinterpret_cast<const void*>(&TheDriver51)));
  static LibraryDialogs51 dialogs(platform::ParentPath(driver.DriverPath()));
  static const bool installed = [] {
    SetSetupSheetView(&dialogs);
    SetModelessWindowView(&dialogs);
    return true;
  }();
  (void)installed;
  return driver;
}

}  // namespace nvkit::nvprobe51
