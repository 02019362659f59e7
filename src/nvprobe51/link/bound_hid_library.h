// NvxHidCtrlLib loaded at run time by path, its functions bound by name, as the adapter port.
// A library that did not load, or a function it lacks, makes an adapter that never answers:
// opening finds nothing and every exchange fails.
#pragma once

#include <nvkit/nvx_hid.h>

#include <string>

#include "nvprobe/link/adapter_port.h"
#include "platform/dynamic_library.h"

namespace nvkit::nvprobe51 {

class BoundHidLibrary final : public nvprobe::AdapterPort {
 public:
  // Loads the library; false (with Error()) when the file does not load or a function is
  // missing.
  bool Load(const std::string& path);
  bool Bound() const { return bound_; }
  const std::string& Error() const { return error_; }

  bool Open(uint16_t productId) override;
  void Close() override;
  uint32_t ReportOut(const uint8_t* report, uint32_t length) override;
  uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
  // The library's own test-and-set keeps the wait and the set one step.
  bool ClaimBusy(uint32_t timeoutMs) override;
  void ReleaseBusy() override;

 private:
  struct Functions {
    NVX_HIDReportOut_Fn reportOut = nullptr;
    NVX_HIDReportIn_Fn reportIn = nullptr;
    NVX_CloseHID_Fn closeHid = nullptr;
    NVX_OpenHIDWithID_Fn openWithId = nullptr;
    NVX_SetCommtex_Status_Fn setCommtex = nullptr;
    NVX_Commtex_Status_Fn commtexStatus = nullptr;
    NVX_ClaimCommtex_Fn claimCommtex = nullptr;
  };

  platform::DynamicLibrary library_;
  Functions functions_;
  bool bound_ = false;
  std::string error_;
};

}  // namespace nvkit::nvprobe51
