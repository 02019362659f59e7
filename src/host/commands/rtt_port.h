// RTT channel 0 on a TCP port of 127.0.0.1 while another user of the session (the GDB server)
// runs: what the target writes goes to the connected client, what the client sends goes to down
// channel 0. One client at a time; with none connected the channel is still read (and its bytes
// dropped), so a target in blocking mode is never held.
#pragma once

#include <mutex>
#include <thread>

#include "commands/session_semihosting.h"
#include "gdbserver/tcp_listener.h"
#include "rtt/rtt_poller.h"

namespace nvkit::host {

class RttPort {
 public:
  // Starts serving on `listener` (already open) at once.
  RttPort(IdeSession& session, gdb::TcpListener& listener, const rtt::PollerSettings& settings);
  ~RttPort();
  RttPort(const RttPort&) = delete;
  RttPort& operator=(const RttPort&) = delete;

 private:
  void Deliver(std::string_view bytes);
  void Serve();
  void CloseClient();

  gdb::TcpListener& listener_;
  SessionMemory memory_;
  rtt::RttPoller poller_;
  std::mutex clientMutex_;
  int client_ = -1;
  int stopFd_ = -1;
  std::thread pollThread_;
  std::thread serveThread_;
};

}  // namespace nvkit::host
