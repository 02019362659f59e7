// The adapter port over NvxHidCtrlLib (entry and reader index 0, 64-byte reports).
#pragma once

#include "link/adapter_port.h"

namespace nvkit::nvprobe {

class NvxAdapterPort final : public AdapterPort {
 public:
  bool Open(uint16_t productId) override;
  std::string OpenError() const override;
  void Close() override;
  uint32_t ReportOut(const uint8_t* report, uint32_t length) override;
  uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
  bool ClaimBusy(uint32_t timeoutMs) override;
  void ReleaseBusy() override;
};

}  // namespace nvkit::nvprobe
