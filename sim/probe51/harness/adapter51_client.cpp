/*
 * The host-side client for the 8051 adapter. Send frames a code behind 0x1F 0x73, and AwaitReply
 * skips reports until one matches the command and an accepted end byte. Transfer cuts reads and
 * writes into 56-byte chunks, each with a length, big-endian address and zero header.
 */
#include "sim/probe51/harness/adapter51_client.h"

#include <algorithm>

namespace nvkit::sim::harness {

namespace {
constexpr size_t kChunk = 56;
}

bool Adapter51Client::SendRaw(const Report51& report) {
  // Byte 0 stays zero as the report ID, and the report follows it.
  std::array<uint8_t, 65> out{};
  std::copy(report.begin(), report.end(), out.begin() + 1);
  // A short write fails and is not counted in reportsSent_.
  if (device_->Write(out) != out.size()) return false;
  ++reportsSent_;
  return true;
}

bool Adapter51Client::Send(uint16_t code, std::span<const uint8_t> fields) {
  Report51 report{0x1F, 0x73, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  // Fields beyond 60 bytes are cut off so they fit after the four header bytes.
  std::copy_n(fields.begin(), std::min<size_t>(fields.size(), 60), report.begin() + 4);
  return SendRaw(report);
}

std::optional<Report51> Adapter51Client::ReceiveOne(uint32_t timeoutMs) {
  std::array<uint8_t, 65> in{};
  const platform::hid::ReadResult result = device_->Read(in, timeoutMs);
  // A time-out, an error or a short read all give nullopt.
  if (result.status != platform::hid::ReadStatus::Ok || result.length != in.size())
    return std::nullopt;
  Report51 report{};
  std::copy(in.begin() + 1, in.end(), report.begin());
  return report;
}

std::optional<Report51> Adapter51Client::Exchange(uint16_t code, std::span<const uint8_t> fields,
                                                  std::initializer_list<uint8_t> ends) {
  if (!Send(code, fields)) return std::nullopt;
  return AwaitReply(code, ends);
}

std::optional<Report51> Adapter51Client::AwaitReply(uint16_t code,
                                                    std::initializer_list<uint8_t> ends) {
  // At most kReportLimit reports are read. Unrelated reports are skipped, but any read that times
  // out ends the wait.
  for (unsigned received = 0; received < kReportLimit; ++received) {
    const auto reply = ReceiveOne(replyTimeoutMs_);
    if (!reply) return std::nullopt;
    // Only the code's high byte is compared, because byte 3 holds the reply's end byte.
    const bool ours = (*reply)[0] == 0x1F && (*reply)[1] == 0x73 && (*reply)[2] == code >> 8;
    if (ours && std::find(ends.begin(), ends.end(), (*reply)[3]) != ends.end()) return reply;
  }
  return std::nullopt;
}

std::optional<uint8_t> Adapter51Client::Command(uint16_t code, std::span<const uint8_t> fields) {
  const auto reply = Exchange(code, fields, {0x10, 0x80});
  if (!reply) return std::nullopt;
  return (*reply)[3];
}

bool Adapter51Client::Transfer(uint16_t code, uint16_t address, std::span<uint8_t> buffer,
                               bool read) {
  for (size_t done = 0; done < buffer.size(); done += kChunk) {
    // For example, 130 bytes go as 56, 56 and 18 at address, address+56 and address+112. The
    // address wraps at 16 bits.
    const size_t length = std::min(kChunk, buffer.size() - done);
    const uint16_t at = static_cast<uint16_t>(address + done);
    std::vector<uint8_t> fields{static_cast<uint8_t>(length), static_cast<uint8_t>(at >> 8),
                                static_cast<uint8_t>(at), 0};
    if (!read) fields.insert(fields.end(), buffer.begin() + done, buffer.begin() + done + length);
    const auto reply = Exchange(
        code, fields,
        read ? std::initializer_list<uint8_t>{0x10, 0x8F} : std::initializer_list<uint8_t>{0x10});
    // Reads also stop on 0x8F, but only 0x10 counts as success.
    if (!reply || (*reply)[3] != 0x10) return false;
    // Read data begins at reply byte 8.
    if (read) std::copy_n(reply->begin() + 8, length, buffer.begin() + done);
  }
  return true;
}

bool Adapter51Client::Read(uint16_t code, uint16_t address, std::span<uint8_t> out) {
  return Transfer(code, address, out, true);
}

bool Adapter51Client::Write(uint16_t code, uint16_t address, std::span<const uint8_t> data) {
  // The data is copied because Transfer takes a mutable span; the write path only reads from it.
  std::vector<uint8_t> copy(data.begin(), data.end());
  return Transfer(code, address, copy, false);
}

std::optional<Report51> Adapter51Client::AdapterInfo() {
  if (!SendRaw(Report51{0xDE, 0xCE, 0xF0, 0x00})) return std::nullopt;
  return ReceiveOne(replyTimeoutMs_);
}

bool Adapter51Client::NoStrayReply(uint32_t timeoutMs) {
  // True when nothing arrives within the time-out; a read error also counts as no reply.
  return !ReceiveOne(timeoutMs);
}

}  // namespace nvkit::sim::harness
