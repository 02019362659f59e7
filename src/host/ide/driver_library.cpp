/*
 * Loads a debug driver shared library and resolves its exports into exports_, recording a message
 * in error_ when something is missing. Load binds the required entry points and at least one of
 * the two enumeration exports. The NVPROBE exports are optional and stay null when absent.
 * DefaultDriverPath picks where such a library is looked for.
 */
#include "ide/driver_library.h"

#include <fmt/format.h>

#include <filesystem>

#include "platform/paths.h"

namespace nvkit::host {

bool DriverLibrary::Load(const std::string& path) {
  path_ = path;
  if (!library_.Load(path)) {
    error_ = fmt::format("cannot load driver {}: {}", path, library_.Error());
    return false;
  }
  // A missing export does not stop the binding: every required name is still looked up, and error_
  // ends up naming the last one missing.
  bool complete = true;
  auto bind = [&](auto& slot, const char* name) {
    // The slot's own pointer type selects the Lookup type, so one lambda serves every export.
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
  exports_.enumArm7 = library_.Lookup<EnumUvFn>("EnumUvARM7");
  exports_.enumUv351 = library_.Lookup<EnumUvFn>("EnumUv351");
  // Either enumeration export is enough; the driver is incomplete only when both are absent.
  if (exports_.enumArm7 == nullptr && exports_.enumUv351 == nullptr) {
    error_ = fmt::format("driver {} has no export EnumUvARM7 or EnumUv351", path);
    complete = false;
  }
  // Null results for these optional exports are kept and not reported as errors.
  exports_.adapterInfo = library_.Lookup<NVPROBE_AdapterInfoFn>("NVPROBE_AdapterInfo");
  exports_.memorySteps = library_.Lookup<NVPROBE_MemoryStepsFn>("NVPROBE_MemorySteps");
  exports_.chipInfo51 = library_.Lookup<NVPROBE51_ChipInfoFn>("NVPROBE51_ChipInfo");
  exports_.debugUnits = library_.Lookup<NVPROBE_DebugUnitsFn>("NVPROBE_DebugUnits");
  exports_.eventCounters = library_.Lookup<NVPROBE_EventCountersFn>("NVPROBE_EventCounters");
  exports_.setupScreenshots =
      library_.Lookup<NVPROBE_SetupScreenshotsFn>("NVPROBE_SetupScreenshots");
  if (exports_.setupScreenshots == nullptr) {  // the 8051 driver's, of the same shape
    exports_.setupScreenshots =
        library_.Lookup<NVPROBE_SetupScreenshotsFn>("NVPROBE51_SetupScreenshots");
  }
  return complete;
}

std::string DefaultDriverPath(const std::string& driverName) {
  const std::string folder = platform::ParentPath(platform::ExecutablePath());
  const std::string name = platform::SharedLibraryFileName(driverName);
  const std::string beside = platform::JoinPath(folder, name);
  // The library beside the executable takes precedence over the installed directory. When neither
  // exists, the path beside the executable is returned, so a later load error names that location.
  if (std::filesystem::exists(beside)) return beside;
  const std::string installed =
      platform::JoinPath(platform::JoinPath(folder, NVKIT_INSTALLED_DRIVER_DIR), name);
  return std::filesystem::exists(installed) ? installed : beside;
}

}  // namespace nvkit::host
