/*
 * Opens devices on the virtual HID bus over UNIX seqpacket connections. Enumeration uses one
 * short-lived connection, while each opened device holds two: one for control transfers and one on
 * which the bus pushes input reports. Exchange sends a request and then waits, within a fixed
 * deadline, for the reply whose sequence number matches. VirtualDevice serializes transfers under
 * one mutex and reads under another, so a blocked Read never holds up Write or the feature calls.
 */
#include "platform/hid/virtual_bus_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/hid/seqpacket_socket.h"
#include "platform/hid/vhid_wire.h"

namespace nvkit::platform::hid {
namespace {

using vhid::Message;
using vhid::MessageType;
using Clock = std::chrono::steady_clock;

// Once the deadline has passed this gives 0 rather than a negative count, which would wrap as
// uint32_t.
uint32_t MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<uint32_t>(std::max<int64_t>(left, 0));
}

// Sends a request and waits for the reply with the same sequence number; replies to earlier
// requests that timed out are skipped. Nothing on time-out or a closed connection.
std::optional<Message> Exchange(const SeqPacketSocket& socket, const Message& request) {
  if (!socket.Send(vhid::Encode(request))) return std::nullopt;
  // The deadline covers the whole exchange, so skipping stale replies does not extend the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kVirtualTransferTimeoutMs);
  std::vector<uint8_t> bytes;
  for (;;) {
    if (socket.Receive(bytes, MillisecondsLeft(deadline)) !=
        SeqPacketSocket::ReceiveStatus::Received) {
      return std::nullopt;
    }
    auto reply = vhid::Decode(bytes);
    // An undecodable message, or one with another sequence number, is dropped and the wait goes
    // on.
    if (reply && reply->sequence == request.sequence) return reply;
  }
}

std::vector<uint8_t> PathBody(const std::string& path) {
  return {path.begin(), path.end()};
}

// A connection opened on one device in one role (control or input).
SeqPacketSocket OpenRole(const std::string& socketPath, MessageType role, const std::string& path,
                         OpenFailure& failure) {
  SeqPacketSocket socket = SeqPacketSocket::Connect(socketPath);
  if (!socket.IsOpen()) return {};
  // Opening uses sequence 0; transfers on this connection then start at 1.
  const auto reply = Exchange(socket, Message{role, 0, true, PathBody(path)});
  // A missing or wrong reply leaves `failure` untouched; only a refusal fills in the holder.
  if (!reply || reply->type != MessageType::Opened) return {};
  if (!reply->ok) {
    // The holder pid is 0 when the body does not decode.
    failure.holderPid = vhid::DecodeHolder(reply->body).value_or(0);
    return {};
  }
  return socket;
}

class VirtualDevice : public Device {
 public:
  VirtualDevice(SeqPacketSocket control, SeqPacketSocket input)
      : control_(std::move(control)), input_(std::move(input)) {}

  std::size_t Write(std::span<const uint8_t> report) override {
    const auto reply = Transfer(MessageType::OutputReport, {report.begin(), report.end()});
    // Success reports the whole report as written; any failure reports 0 bytes.
    return reply && reply->ok ? report.size() : 0;
  }

  ReadResult Read(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
    // Only one reader at a time takes messages from the input connection.
    std::lock_guard lock(readMutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> bytes;
    for (;;) {
      switch (input_.Receive(bytes, MillisecondsLeft(deadline))) {
        case SeqPacketSocket::ReceiveStatus::TimedOut:
          return {ReadStatus::TimedOut, 0};
        case SeqPacketSocket::ReceiveStatus::Closed:
          return {ReadStatus::Failed, 0};
        case SeqPacketSocket::ReceiveStatus::Received:
          break;
      }
      const auto message = vhid::Decode(bytes);
      // Anything other than an input report is skipped, and the wait continues within the same
      // deadline.
      if (!message || message->type != MessageType::InputReport) continue;
      // A report longer than the buffer is cut to the buffer's size.
      const std::size_t length = std::min(buffer.size(), message->body.size());
      std::copy_n(message->body.begin(), length, buffer.begin());
      return {ReadStatus::Ok, length};
    }
  }

  bool SetFeature(std::span<const uint8_t> report) override {
    const auto reply = Transfer(MessageType::SetFeature, {report.begin(), report.end()});
    return reply && reply->ok;
  }

  std::size_t GetFeature(std::span<uint8_t> report) override {
    if (report.empty()) return 0;
    // The buffer's first byte is the report ID, and the buffer's size, capped at 65535, is the
    // length asked for. The reply is copied back into the same buffer, cut to its size.
    const vhid::FeatureRequest request{
        report[0], static_cast<uint16_t>(std::min<std::size_t>(report.size(), 0xFFFF))};
    const auto reply = Transfer(MessageType::GetFeature, vhid::EncodeFeatureRequest(request));
    if (!reply || !reply->ok || reply->type != MessageType::FeatureReport) return 0;
    const std::size_t length = std::min(report.size(), reply->body.size());
    std::copy_n(reply->body.begin(), length, report.begin());
    return length;
  }

 private:
  std::optional<Message> Transfer(MessageType type, std::vector<uint8_t> body) {
    // Holding the lock across the whole exchange keeps one request outstanding on the control
    // connection, so each reply read belongs either to the sequence just sent or to an earlier
    // request that timed out.
    std::lock_guard lock(controlMutex_);
    return Exchange(control_, Message{type, ++sequence_, true, std::move(body)});
  }

  std::mutex controlMutex_;
  std::mutex readMutex_;
  SeqPacketSocket control_;
  SeqPacketSocket input_;
  uint32_t sequence_ = 0;
};

}  // namespace

std::vector<DeviceInfo> EnumerateVirtual(const std::string& socketPath) {
  SeqPacketSocket socket = SeqPacketSocket::Connect(socketPath);
  if (!socket.IsOpen()) return {};
  const auto reply = Exchange(socket, Message{MessageType::ListDevices, 0, true, {}});
  if (!reply || reply->type != MessageType::DeviceList) return {};
  // An unreachable bus, a wrong reply or a malformed list all give an empty list.
  return vhid::DecodeDeviceList(reply->body).value_or(std::vector<DeviceInfo>{});
}

std::unique_ptr<Device> OpenVirtual(const std::string& socketPath, const std::string& path,
                                    OpenFailure* failure) {
  OpenFailure ignored;
  // OpenRole always gets somewhere to record a refusal, even when the caller asked for none.
  OpenFailure& why = failure ? *failure : ignored;
  // Input first, so no report sent in answer to the first output report can be missed.
  SeqPacketSocket input = OpenRole(socketPath, MessageType::OpenInput, path, why);
  if (!input.IsOpen()) return nullptr;
  SeqPacketSocket control = OpenRole(socketPath, MessageType::OpenControl, path, why);
  // If control is refused, the input connection already opened is closed when `input` goes out of
  // scope.
  if (!control.IsOpen()) return nullptr;
  return std::make_unique<VirtualDevice>(std::move(control), std::move(input));
}

}  // namespace nvkit::platform::hid
