/*
 * Cuts a reply into input reports led by report ID 0. Status sends its single byte through the
 * same Send.
 */
#include "sim/probe/reply_channel.h"

#include <algorithm>
#include <vector>

#include "sim/probe/command_codes.h"

namespace nvkit::sim::probe {

void ReplyChannel::Send(std::span<const uint8_t> bytes) {
  // A report length of 0 or 1 leaves no room for payload, so nothing is sent.
  const size_t payloadSize = reportLength_ > 1 ? reportLength_ - 1u : 0u;
  if (payloadSize == 0) return;
  size_t offset = 0;
  // Because this is a do-while, an empty span still sends one zeroed report. With 65-byte reports,
  // 100 bytes go out as 64, then 36 plus zero fill.
  do {
    std::vector<uint8_t> report(reportLength_, 0);  // byte 0: report ID 0
    const size_t take = std::min(payloadSize, bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), take, report.begin() + 1);
    sink_.Send(report);
    offset += take;
  } while (offset < bytes.size());
}

void ReplyChannel::Status(bool ok) {
  const uint8_t status = ok ? kStatusOk : kStatusFailed;
  Send(std::span<const uint8_t>(&status, 1));
}

}  // namespace nvkit::sim::probe
