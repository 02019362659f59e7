// A UNIX-domain SOCK_SEQPACKET socket: whole messages in, whole messages out, every wait bounded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nvkit::platform::hid {

class SeqPacketSocket {
 public:
  enum class ReceiveStatus : uint8_t { Received, TimedOut, Closed };

  SeqPacketSocket() = default;
  explicit SeqPacketSocket(int fd) : fd_(fd) {}
  ~SeqPacketSocket();
  SeqPacketSocket(SeqPacketSocket&& other) noexcept;
  SeqPacketSocket& operator=(SeqPacketSocket&& other) noexcept;
  SeqPacketSocket(const SeqPacketSocket&) = delete;
  SeqPacketSocket& operator=(const SeqPacketSocket&) = delete;

  // An unconnected socket (IsOpen() false) when nobody listens at `path`.
  static SeqPacketSocket Connect(const std::string& path);
  // A listening socket bound to `path`. A stale socket file there is replaced; one a live
  // program still serves is refused (naming its pid), as taking it over would cut that
  // program's clients off.
  static SeqPacketSocket Listen(const std::string& path, std::string* error);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The process at the other end of a connected socket; 0 when unknown.
  int PeerPid() const;
  // Sends one message. `nonBlocking`: fails instead of waiting when the peer's queue is full.
  bool Send(std::span<const uint8_t> message, bool nonBlocking = false) const;
  // Waits up to `timeoutMs` for one message and replaces `message` with it.
  ReceiveStatus Receive(std::vector<uint8_t>& message, uint32_t timeoutMs) const;
  // Ends the connection for both sides; the peer and any waiting receiver see it closed.
  void Shutdown() const;
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace nvkit::platform::hid
