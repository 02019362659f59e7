// A debugger driver loaded by path, with its exports looked up by name.
#pragma once

#include <nvkit/agdi.h>
#include <nvkit/nvprobe51_info.h>
#include <nvkit/nvprobe_info.h>

#include <string>

#include "platform/dynamic_library.h"

namespace nvkit::host {

struct DriverExports {
  AG_InitFn init = nullptr;
  AG_MemAccFn memAcc = nullptr;
  AG_MemAttFn memAtt = nullptr;
  AG_RegAccFn regAcc = nullptr;
  AG_AllRegFn allReg = nullptr;
  AG_BpInfoFn bpInfo = nullptr;
  AG_BreakFuncFn breakFunc = nullptr;
  AG_GoStepFn goStep = nullptr;
  AG_SerialFn serial = nullptr;
  AG_HistFuncFn histFunc = nullptr;
  DllUv3CapFn capability = nullptr;
  EnumUvFn enumArm7 = nullptr;                            // Cortex-M drivers
  EnumUvFn enumUv351 = nullptr;                           // 8051 drivers (one of the two is there)
  NVPROBE_AdapterInfoFn adapterInfo = nullptr;            // optional
  NVPROBE51_ChipInfoFn chipInfo51 = nullptr;              // optional
  NVPROBE_DebugUnitsFn debugUnits = nullptr;              // optional
  NVPROBE_SetupScreenshotsFn setupScreenshots = nullptr;  // optional (either driver's)
  NVPROBE_EventCountersFn eventCounters = nullptr;        // optional
  NVPROBE_MemoryStepsFn memorySteps = nullptr;            // optional
};

class DriverLibrary {
 public:
  // Loads the driver and binds its exports; false with Error() set when the file does not load
  // or an AGDI export is missing.
  bool Load(const std::string& path);
  const DriverExports& Exports() const { return exports_; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  platform::DynamicLibrary library_;
  DriverExports exports_;
  std::string path_;
  std::string error_;
};

// The driver `name` (NVPROBE, NVPROBE51) beside the running executable (the build tree), else in
// the installed driver folder.
std::string DefaultDriverPath(const std::string& name = "NVPROBE");

}  // namespace nvkit::host
