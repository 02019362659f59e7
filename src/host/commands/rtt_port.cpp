/*
 * Serves RTT channel 0 to one TCP client through two threads started by the constructor. The poll
 * thread runs the poller, whose channel-0 bytes are sent to the current client. The serve thread
 * waits on the stop eventfd, the listener and the client: it accepts new clients and passes what
 * they send to the poller. client_ is shared by both threads under clientMutex_. The destructor
 * stops the poller, signals the eventfd, joins both threads, then closes the client and the
 * eventfd.
 */
#include "commands/rtt_port.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nvkit::host {

RttPort::RttPort(IdeSession& session, gdb::TcpListener& listener,
                 const rtt::PollerSettings& settings)
    : listener_(listener),
      memory_(session),
      poller_(
          memory_, settings,
          [this](std::size_t channel, std::string_view bytes) {
            if (channel == 0) Deliver(bytes);
          },
          [](const std::string& reason) { fmt::print(stderr, "nvdebug: RTT port: {}\n", reason); }),
      stopFd_(eventfd(0, EFD_CLOEXEC)) {
  // The threads start only in the body, after every member, stopFd_ included, is initialized.
  pollThread_ = std::thread([this] { poller_.Run(); });
  serveThread_ = std::thread([this] { Serve(); });
}

RttPort::~RttPort() {
  poller_.Stop();
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
  pollThread_.join();
  serveThread_.join();
  CloseClient();
  close(stopFd_);
}

// A client that does not keep up loses what it does not take: the target must not wait for it.
void RttPort::Deliver(std::string_view bytes) {
  std::lock_guard lock(clientMutex_);
  // MSG_DONTWAIT drops bytes a full socket cannot take instead of blocking the poll thread;
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  if (client_ < 0) return;
  [[maybe_unused]] const ssize_t sent =
      send(client_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void RttPort::CloseClient() {
  std::lock_guard lock(clientMutex_);
  if (client_ >= 0) close(client_);
  client_ = -1;
}

void RttPort::Serve() {
  while (true) {
    int client = -1;
    {
      std::lock_guard lock(clientMutex_);
      client = client_;
    }
    pollfd fds[3] = {{stopFd_, POLLIN, 0}, {listener_.Fd(), POLLIN, 0}, {client, POLLIN, 0}};
    // The client entry is polled only while there is a client; a failed poll (for example, one
    // interrupted by a signal) simply retries.
    if (poll(fds, client >= 0 ? 3 : 2, -1) < 0) continue;
    if (fds[0].revents != 0) return;
    if ((fds[1].revents & POLLIN) != 0) {
      const int next = listener_.Accept();
      // A new terminal takes over from the old one (editors reconnect after a restart).
      CloseClient();
      std::lock_guard lock(clientMutex_);
      client_ = next;
      continue;
    }
    if (client >= 0 && fds[2].revents != 0) {
      char buffer[256];
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      // 0 means the peer closed and a negative value means an error; either way the client is
      // dropped.
      if (got <= 0) {
        CloseClient();
      } else {
        poller_.Send(std::string_view(buffer, static_cast<std::size_t>(got)));
      }
    }
  }
}

}  // namespace nvkit::host
