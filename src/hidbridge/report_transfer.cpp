#include "hidbridge/report_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace nvkit::hidbridge {
namespace {

using platform::hid::ReadStatus;

// One input report's payload (after its report-ID byte, at most 64 bytes), or, when there is
// none, what NVX_HIDReportIn returns for that: 0xFFFE on time-out, 0 on a failed read.
struct Payload {
  std::vector<uint8_t> report;
  std::size_t length = 0;
  uint32_t failure = 0;

  bool Missing() const { return length == 0; }
  const uint8_t* Bytes() const { return report.data() + 1; }
};

Payload ReadPayload(platform::hid::Device& device, uint32_t readLength, uint32_t timeoutMs) {
  Payload payload;
  payload.report.resize(readLength);
  const auto result = device.Read(payload.report, timeoutMs);
  if (result.status == ReadStatus::TimedOut) {
    payload.failure = NVX_HID_TIMEOUT;
  } else if (result.status == ReadStatus::Ok && result.length >= 2) {
    payload.length = std::min<std::size_t>(result.length - 1, kReportPayload);
  }
  return payload;
}

}  // namespace

uint32_t ReportOut(BridgeState& state, uint32_t index, const uint8_t* data, uint32_t length) {
  if (length == 0 || !data) return 0;
  std::shared_ptr<platform::hid::Device> handle;
  std::size_t reportLength = 0;
  {
    std::lock_guard lock(state.mutex);
    const DeviceEntry* entry = state.table.Filled(index);
    if (!entry || entry->outputReportLength < 2) return 0;
    if (!state.writeHandle) state.writeHandle = platform::hid::Open(entry->path);
    handle = state.writeHandle;
    reportLength = entry->outputReportLength;
  }
  if (!handle) return 0;
  // Report ID 0, then the caller's bytes; a short command is padded with zeros rather than read
  // past its end.
  std::vector<uint8_t> report(reportLength, 0);
  std::memcpy(report.data() + 1, data, std::min<std::size_t>(length, report.size() - 1));
  const std::size_t written = handle->Write(report);
  return written == report.size() ? static_cast<uint32_t>(written) : 0;
}

uint32_t ReportIn(BridgeState& state, uint32_t index, uint8_t* buffer, uint32_t length,
                  uint32_t timeoutMs) {
  if (length == 0) return 0;
  const ReaderRecord* reader = state.Reader(index);
  if (!buffer || length > NVX_HID_MAX_REQUEST || !reader) return 0;
  std::shared_ptr<platform::hid::Device> handle;
  {
    std::lock_guard lock(state.mutex);
    handle = state.readHandle;
  }
  const uint32_t readLength = reader->ReadLength();
  if (!handle || readLength < 2) return 0;

  if (length <= kReportPayload) {
    const Payload payload = ReadPayload(*handle, readLength, timeoutMs);
    if (payload.Missing()) return payload.failure;
    const auto delivered = std::min<uint32_t>(static_cast<uint32_t>(payload.length), length);
    std::memcpy(buffer, payload.Bytes(), delivered);
    return delivered;
  }

  // A long reply: 64 payload bytes from each report until the request is covered.
  std::array<uint8_t, NVX_HID_MAX_REQUEST> accumulated{};
  std::size_t filled = 0;
  while (filled < length) {
    const Payload payload = ReadPayload(*handle, readLength, timeoutMs);
    if (payload.Missing()) return payload.failure;
    const std::size_t taken = std::min(payload.length, accumulated.size() - filled);
    std::memcpy(accumulated.data() + filled, payload.Bytes(), taken);
    filled += taken;
  }
  std::memcpy(buffer, accumulated.data(), length);
  return length;
}

}  // namespace nvkit::hidbridge
