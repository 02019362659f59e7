#include "ide/driver_library.h"

#include <fmt/format.h>

#include "platform/paths.h"

namespace nvkit::host {

bool DriverLibrary::Load(const std::string& path) {
  path_ = path;
  if (!library_.Load(path)) {
    error_ = fmt::format("cannot load driver {}: {}", path, library_.Error());
    return false;
  }
  bool complete = true;
  auto bind = [&](auto& slot, const char* name) {
    slot = library_.Lookup<std::remove_reference_t<decltype(slot)>>(name);
    if (slot == nullptr) {
      error_ = fmt::format("driver {} has no export {}", path, name);
      complete = false;
    }
  };
  bind(exports_.init, "AG_Init");
  bind(exports_.memAcc, "AG_MemAcc");
  bind(exports_.memAtt, "AG_MemAtt");
  bind(exports_.regAcc, "AG_RegAcc");
  bind(exports_.allReg, "AG_AllReg");
  bind(exports_.bpInfo, "AG_BpInfo");
  bind(exports_.breakFunc, "AG_BreakFunc");
  bind(exports_.goStep, "AG_GoStep");
  bind(exports_.serial, "AG_Serial");
  bind(exports_.histFunc, "AG_HistFunc");
  bind(exports_.capability, "DllUv3Cap");
  bind(exports_.enumArm7, "EnumUvARM7");
  exports_.adapterInfo = library_.Lookup<NVPROBE_AdapterInfoFn>("NVPROBE_AdapterInfo");
  return complete;
}

std::string DefaultDriverPath() {
  return platform::JoinPath(platform::ParentPath(platform::ExecutablePath()),
                            platform::SharedLibraryFileName("NVPROBE"));
}

}  // namespace nvkit::host
