// The server's listening socket on the loopback interface only: a debugger port is no service
// for the network.
#pragma once

#include <cstdint>
#include <string>

namespace nvkit::host::gdb {

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free port); false with `error` set when it cannot.
  bool Open(uint16_t port, std::string& error);
  uint16_t Port() const { return port_; }
  int Fd() const { return fd_; }
  // The next waiting client (call when Fd() is readable); -1 when none. The caller owns it.
  int Accept();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace nvkit::host::gdb
