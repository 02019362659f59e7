// One client connection of the virtual HID bus.
#pragma once

#include "platform/hid/seqpacket_socket.h"
#include "platform/hid/vhid_wire.h"

#include <utility>

namespace nvkit::sim {

class BusConnection {
 public:
  explicit BusConnection(platform::hid::SeqPacketSocket socket) : socket_(std::move(socket)) {}

  int Fd() const { return socket_.Fd(); }
  const platform::hid::SeqPacketSocket& Socket() const { return socket_; }
  // Never waits: a client that does not read loses what its queue cannot hold.
  bool Send(const platform::hid::vhid::Message& message) const {
    return socket_.Send(platform::hid::vhid::Encode(message), /*nonBlocking=*/true);
  }
  void Reply(const platform::hid::vhid::Message& request, bool ok,
             std::vector<uint8_t> body = {}) const {
    Send({ReplyType(request.type), request.sequence, ok, std::move(body)});
  }
  // Ends the connection; the bus's I/O thread then drops it.
  void Hangup() const { socket_.Shutdown(); }

 private:
  static platform::hid::vhid::MessageType ReplyType(platform::hid::vhid::MessageType request) {
    using platform::hid::vhid::MessageType;
    switch (request) {
      case MessageType::ListDevices: return MessageType::DeviceList;
      case MessageType::OpenControl:
      case MessageType::OpenInput: return MessageType::Opened;
      case MessageType::GetFeature: return MessageType::FeatureReport;
      default: return MessageType::TransferDone;
    }
  }

  platform::hid::SeqPacketSocket socket_;
};

}  // namespace nvkit::sim
