#include "gdbserver/rsp_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace nvkit::host::gdb {
namespace {

// A client that takes nothing for this long is treated as gone.
constexpr int kWriteTimeoutMs = 10000;
// '-' answers to one packet before the server stops resending it.
constexpr int kMaxResends = 3;
constexpr int kMaxReadsPerCall = 16;

}  // namespace

RspConnection::RspConnection(int fd, std::size_t packetLimit) : fd_(fd), decoder_(packetLimit) {}

RspConnection::~RspConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RspConnection::WriteAll(std::string_view bytes) {
  while (!bytes.empty() && !gone_) {
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    pollfd writable{fd_, POLLOUT, 0};
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        poll(&writable, 1, kWriteTimeoutMs) > 0 && (writable.revents & POLLOUT) != 0) {
      continue;
    }
    gone_ = true;
  }
  return !gone_;
}

bool RspConnection::Send(std::string_view payload) {
  lastPacket_ = FramePacket(payload);
  resends_ = 0;
  return WriteAll(lastPacket_);
}

void RspConnection::OnNack() {
  if (!acknowledging_ || lastPacket_.empty() || resends_ >= kMaxResends) return;
  ++resends_;
  WriteAll(lastPacket_);
}

std::vector<RspEvent> RspConnection::Receive() {
  std::array<char, 4096> buffer{};
  std::vector<RspEvent> decoded;
  // A bounded share per call, so a client that floods cannot starve the rest of the loop.
  for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
    const ssize_t count = read(fd_, buffer.data(), buffer.size());
    if (count > 0) {
      decoder_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), decoded);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) gone_ = true;
    break;
  }
  std::vector<RspEvent> events;
  for (RspEvent& event : decoded) {
    switch (event.kind) {
      case RspEvent::Kind::kAck:
        break;
      case RspEvent::Kind::kNack:
        OnNack();
        break;
      case RspEvent::Kind::kBadChecksum:
        if (acknowledging_) WriteAll("-");
        events.push_back(std::move(event));
        break;
      case RspEvent::Kind::kPacket:
      case RspEvent::Kind::kOverlong:
        // An overlong packet is taken (and refused with an error) rather than asked again:
        // the client would only send the same again.
        if (acknowledging_) WriteAll("+");
        events.push_back(std::move(event));
        break;
      case RspEvent::Kind::kInterrupt:
        events.push_back(std::move(event));
        break;
    }
  }
  return events;
}

}  // namespace nvkit::host::gdb
