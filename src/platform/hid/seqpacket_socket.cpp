/*
 * Wraps one socket descriptor with move-only ownership: the destructor and the moves close or hand
 * over the fd, so exactly one object owns it. Connect and Listen build sockets from a path. A
 * connected pair then exchanges whole messages with Send and Receive, where Receive sizes its
 * buffer from a peek before reading. Shutdown wakes other users of the same fd, while Close
 * releases it.
 */
#include "platform/hid/seqpacket_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/hid/wait_readable.h"

namespace nvkit::platform::hid {
namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero that the zeroed address supplies; an empty
  // path is refused too.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int NewSocket() {
  // Close-on-exec keeps the descriptor out of any program this process starts.
  return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
}

}  // namespace

SeqPacketSocket::~SeqPacketSocket() {
  Close();
}

SeqPacketSocket::SeqPacketSocket(SeqPacketSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SeqPacketSocket& SeqPacketSocket::operator=(SeqPacketSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SeqPacketSocket SeqPacketSocket::Connect(const std::string& path) {
  sockaddr_un address;
  // Every failure returns a default socket; a socket that was created but could not connect is
  // closed by its destructor.
  if (!FillAddress(path, address)) return {};
  SeqPacketSocket socket(NewSocket());
  if (!socket.IsOpen()) return {};
  if (::connect(socket.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return {};
  }
  return socket;
}

SeqPacketSocket SeqPacketSocket::Listen(const std::string& path, std::string* error) {
  auto fail = [error, &path](const char* what) {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return SeqPacketSocket{};
  };
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    // The path check sets no errno, so one is chosen here for fail's message.
    errno = ENAMETOOLONG;
    return fail("cannot use socket path");
  }
  // A successful connect means a program is listening there; a failed one means the file is stale
  // or absent.
  if (const SeqPacketSocket live = Connect(path); live.IsOpen()) {
    const int pid = live.PeerPid();
    if (error) {
      *error = "another program (pid " + std::to_string(pid) + ") already serves " + path +
               "; stop it or choose another socket path";
    }
    return {};
  }
  SeqPacketSocket socket(NewSocket());
  if (!socket.IsOpen()) return fail("cannot create socket for");
  ::unlink(path.c_str());
  if (::bind(socket.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return fail("cannot bind");
  }
  if (::listen(socket.fd_, SOMAXCONN) != 0) return fail("cannot listen on");
  return socket;
}

int SeqPacketSocket::PeerPid() const {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return 0;
  return credentials.pid;
}

bool SeqPacketSocket::Send(std::span<const uint8_t> message, bool nonBlocking) const {
  // MSG_NOSIGNAL turns a closed peer into a failed send rather than a SIGPIPE. A sequenced packet
  // goes out whole or not at all, so a short count counts as failure. An interrupted call is
  // retried.
  const int flags = MSG_NOSIGNAL | (nonBlocking ? MSG_DONTWAIT : 0);
  for (;;) {
    const ssize_t sent = ::send(fd_, message.data(), message.size(), flags);
    if (sent >= 0) return static_cast<std::size_t>(sent) == message.size();
    if (errno != EINTR) return false;
  }
}

SeqPacketSocket::ReceiveStatus SeqPacketSocket::Receive(std::vector<uint8_t>& message,
                                                        uint32_t timeoutMs) const {
  if (fd_ < 0) return ReceiveStatus::Closed;
  if (!WaitReadable(fd_, timeoutMs)) return ReceiveStatus::TimedOut;
  for (;;) {
    // Peeking with MSG_TRUNC gives the whole message's length.
    uint8_t probe = 0;
    // The peeked byte itself is thrown away; only the returned length matters.
    const ssize_t length = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 && errno == EINTR) continue;
    // A socket that polled readable but has nothing to take counts as a time-out rather than a
    // closed connection.
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReceiveStatus::TimedOut;
    // A length of 0 is what an orderly shutdown by the peer gives.
    if (length <= 0) return ReceiveStatus::Closed;
    message.resize(static_cast<std::size_t>(length));
    const ssize_t got = ::recv(fd_, message.data(), message.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    // Any count other than the peeked length is reported as Closed.
    if (got != length) return ReceiveStatus::Closed;
    return ReceiveStatus::Received;
  }
}

void SeqPacketSocket::Shutdown() const {
  // Unlike Close, this keeps the fd, so a thread blocked in Receive on it wakes and sees the
  // connection closed.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void SeqPacketSocket::Close() {
  // The fd is cleared before it is closed, so a second Close or the destructor does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace nvkit::platform::hid
