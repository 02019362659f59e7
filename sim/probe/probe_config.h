// What the simulated NV-Probe presents: USB identity, firmware and hardware versions, the
// target's debug port ID, and the firmware's own time limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "nvkit/build_config.h"
#include "platform/reply_timeout.h"

namespace nvkit::sim {

// How long the host waits for a reply: 2000 ms, or NVKIT_REPLY_TIMEOUT_MS.
inline uint32_t HostReplyTimeoutMs() {
  return platform::ReplyTimeoutMs(2000);
}

struct ProbeConfig {
  uint16_t vendorId = NVKIT_ADAPTER_VID;
  uint16_t productId = 0x7601;  // 0x7601, 0x5700 or 0x5701
  std::string path = "nvprobe-0";
  std::string serial = "NVP000001";
  // Major 1 or below: the host uses three-step block transfers; 2 or more: combined ones.
  uint16_t firmwareMajor = 2;
  uint16_t firmwareMinor = 0;
  uint8_t hardwareVersion = 1;
  uint32_t idCode = 0x0BB11477;
  // RunCommand gives up after this, halts the core and sends no reply, so the host's reply
  // time-out reports the failure and no late reply can pose as another's: 1900 ms of the
  // host's 2000, or of the wait NVKIT_REPLY_TIMEOUT_MS gives the host.
  std::chrono::milliseconds runCommandLimit{HostReplyTimeoutMs() * 19 / 20};
  // While a routine runs past this under a host-given time-out, a "still running" report goes
  // out each time: well inside the host's reply time-out (a quarter of it, 500 ms of 2000).
  std::chrono::milliseconds runningReportInterval{HostReplyTimeoutMs() / 4};
  // A combined block write that comes while a routine runs is carried out beside it (the debug
  // port reaches RAM while the core runs) instead of ending the routine; its reply waits until
  // the routine's has gone, so replies keep the order of the requests. Announced in the identify
  // reply (byte 21, bit 0); the host then sends the next flash page while the current one is
  // programmed.
  bool writesBesideRoutine = true;
  // Memory reads and writes sent ahead of their replies are carried out and answered one after
  // the other, in request order (reports are taken as they come). Announced in the identify
  // reply (byte 21, bit 1); the host then overlaps an RTT look's requests.
  bool memoryRequestsAhead = true;
  // A combined write whose next continuation report has not come within this is abandoned,
  // so a lost report cannot make later commands be swallowed as data.
  std::chrono::milliseconds continuationLimit{500};
};

}  // namespace nvkit::sim
