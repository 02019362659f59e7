// Sends a reply as 64-byte payloads behind report ID 0, one input report per 64 bytes.
#pragma once

#include <cstdint>
#include <span>

#include "sim/vhid/device_model.h"

namespace nvkit::sim::probe {

class ReplyChannel {
 public:
  ReplyChannel(InputReportSink& sink, uint16_t inputReportLength)
      : sink_(sink), reportLength_(inputReportLength) {}

  // `bytes` over as many reports as it takes, the last one zero-filled.
  void Send(std::span<const uint8_t> bytes);
  // One report whose byte 0 is the status.
  void Status(bool ok);

 private:
  InputReportSink& sink_;
  uint16_t reportLength_;
};

}  // namespace nvkit::sim::probe
