// One GDB client on a socket: packets out (framed, resent on '-' a bounded number of times),
// events in (acknowledged as the mode asks), no-acknowledgement mode. Never blocks without a
// bound: a client that stops reading counts as gone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gdbserver/rsp_framing.h"

namespace nvkit::host::gdb {

class RspConnection {
 public:
  // Takes ownership of the connected socket `fd`; payloads beyond `packetLimit` are refused.
  RspConnection(int fd, std::size_t packetLimit);
  ~RspConnection();
  RspConnection(const RspConnection&) = delete;
  RspConnection& operator=(const RspConnection&) = delete;

  int Fd() const { return fd_; }
  bool Gone() const { return gone_; }
  // Sends one packet; false (and Gone()) when the client cannot take it.
  bool Send(std::string_view payload);
  // Reads what has arrived (call when Fd() is readable) and returns the packets, interrupts and
  // broken packets in order; acknowledgements are dealt with here. Gone() once the client closed.
  std::vector<RspEvent> Receive();
  // From the next packet on, nothing is acknowledged and nothing resent.
  void StopAcknowledging() { acknowledging_ = false; }

 private:
  bool WriteAll(std::string_view bytes);
  void OnNack();

  int fd_;
  RspDecoder decoder_;
  bool acknowledging_ = true;
  bool gone_ = false;
  std::string lastPacket_;
  int resends_ = 0;
};

}  // namespace nvkit::host::gdb
