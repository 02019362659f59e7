/*
 * Opens a nonblocking listening socket bound to the loopback address and hands out nonblocking
 * client sockets, so the caller can poll them alongside its other descriptors. Open must succeed
 * before Fd or Accept are used. The destructor closes the listening socket only, never the
 * accepted clients.
 */
#include "gdbserver/tcp_listener.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nvkit::host::gdb {

TcpListener::~TcpListener() {
  if (fd_ >= 0) close(fd_);
}

bool TcpListener::Open(uint16_t port, std::string& error) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    error = fmt::format("cannot create a socket: {}", std::strerror(errno));
    return false;
  }
  const int on = 1;
  // Lets the server bind again to a port that was in use a moment ago.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd_, 1) != 0) {
    error = fmt::format("cannot listen on 127.0.0.1:{}: {}", port, std::strerror(errno));
    return false;
  }
  socklen_t length = sizeof(address);
  // Reads back the bound address, so that Port reports the port the system chose when 0 was asked
  // for.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

int TcpListener::Accept() {
  // The socket is nonblocking, so this returns -1 at once when no client is pending.
  const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (client < 0) return -1;
  // Packets are small and answered one by one: send each at once.
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return client;
}

}  // namespace nvkit::host::gdb
