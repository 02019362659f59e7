// An adapter whose replies come from the fuzz input: each read takes the next 64 bytes, or times
// out when the input says so or is used up. Nothing waits: a time-out returns at once.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <nvkit/nvx_hid.h>

#include "nvprobe/link/adapter_port.h"

namespace nvkit::fuzz {

class FuzzPort final : public nvprobe::AdapterPort {
 public:
  explicit FuzzPort(FuzzedDataProvider& input) : input_(input) {}

  bool Open(uint16_t) override { return true; }
  void Close() override {}
  uint32_t ReportOut(const uint8_t*, uint32_t) override { return 65; }
  uint32_t ReportIn(uint8_t* buffer, uint32_t length, uint32_t) override {
    if (input_.remaining_bytes() == 0 || input_.ConsumeIntegral<uint8_t>() == 0xFF) {
      return NVX_HID_TIMEOUT;
    }
    const std::vector<uint8_t> reply = input_.ConsumeBytes<uint8_t>(length);
    std::fill(buffer, buffer + length, 0);
    std::copy(reply.begin(), reply.end(), buffer);
    return length;
  }
  bool ClaimBusy(uint32_t) override { return true; }
  void ReleaseBusy() override {}

 private:
  FuzzedDataProvider& input_;
};

}  // namespace nvkit::fuzz
