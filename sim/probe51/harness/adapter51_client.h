// The host side of the 8051 adapter protocol for tests and benches, as the 8051 driver speaks it:
// one 64-byte command report, then replies read until one carries the command's prefix and one
// of the statuses that end it (at most 500 reports), and memory transfers cut into 56-byte
// chunks. Every report really crosses the virtual HID bus.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/hid/hid_device.h"

namespace nvkit::sim::harness {

using Report51 = std::array<uint8_t, 64>;

class Adapter51Client {
 public:
  static constexpr uint32_t kReplyTimeoutMs = 1000;  // the 8051 driver's
  static constexpr unsigned kReportLimit = 500;

  explicit Adapter51Client(std::unique_ptr<platform::hid::Device> device)
      : device_(std::move(device)) {}

  // 0x1F 0x73, `code`, then `fields` from byte 4. False when the write was not accepted.
  bool Send(uint16_t code, std::span<const uint8_t> fields = {});
  bool SendRaw(const Report51& report);
  // The next input report, nothing on time-out or failure.
  std::optional<Report51> ReceiveOne(uint32_t timeoutMs);
  // Send, then the reply that ends the command: prefix and code byte match and byte 3 is one of
  // `ends`. Other reports are skipped; nothing when none came.
  std::optional<Report51> Exchange(uint16_t code, std::span<const uint8_t> fields,
                                   std::initializer_list<uint8_t> ends);
  // The receiving half of Exchange.
  std::optional<Report51> AwaitReply(uint16_t code, std::initializer_list<uint8_t> ends);
  // Exchange ending on 0x10 or 0x80: the status, nothing when no reply ended it.
  std::optional<uint8_t> Command(uint16_t code, std::span<const uint8_t> fields = {});
  // Chunked transfers with one of the read or write commands; false at the first chunk that
  // does not end on 0x10.
  bool Read(uint16_t code, uint16_t address, std::span<uint8_t> out);
  bool Write(uint16_t code, uint16_t address, std::span<const uint8_t> data);
  // The 0xDE 0xCE exchange: exactly one reply.
  std::optional<Report51> AdapterInfo();
  // True when no input report arrives within `timeoutMs`.
  bool NoStrayReply(uint32_t timeoutMs = 50);

  void SetReplyTimeout(uint32_t timeoutMs) { replyTimeoutMs_ = timeoutMs; }
  uint64_t ReportsSent() const { return reportsSent_; }

 private:
  bool Transfer(uint16_t code, uint16_t address, std::span<uint8_t> buffer, bool read);

  std::unique_ptr<platform::hid::Device> device_;
  uint32_t replyTimeoutMs_ = kReplyTimeoutMs;
  uint64_t reportsSent_ = 0;
};

}  // namespace nvkit::sim::harness
