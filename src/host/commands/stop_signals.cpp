/*
 * Watches for SIGINT and an optional deadline on a thread of its own. The constructor blocks
 * SIGINT, opens a signalfd for it and an eventfd for waking, and starts Watch, which polls both.
 * The first signal or expiry sets its flag and calls stop. The destructor wakes the thread through
 * the eventfd, joins it, closes both descriptors and unblocks SIGINT.
 */
#include "commands/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace nvkit::host {
namespace {

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void StopSignals::BlockInterrupt() {
  const sigset_t set = InterruptSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(std::optional<std::chrono::milliseconds> limit, std::function<void()> stop)
    : stop_(std::move(stop)) {
  // A signalfd only receives signals that are blocked; unblocked, SIGINT would still end the
  // process.
  BlockInterrupt();
  const sigset_t set = InterruptSet();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (limit) deadline = std::chrono::steady_clock::now() + *limit;
  thread_ = std::thread([this, deadline] { Watch(deadline); });
}

StopSignals::~StopSignals() {
  const uint64_t one = 1;
  // Makes the eventfd readable so a waiting Watch returns before the join.
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  thread_.join();
  close(signalFd_);
  close(wakeFd_);
  const sigset_t set = InterruptSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StopSignals::Watch(std::optional<std::chrono::steady_clock::time_point> deadline) {
  pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  while (true) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      // Rounding up stops poll from waking just short of the deadline. A past deadline gives 0.
      timeout = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) continue;
    // The wake is checked first, so destruction wins over a pending signal.
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      // Reading consumes the pending SIGINT.
      [[maybe_unused]] const ssize_t got = read(signalFd_, &info, sizeof info);
      interrupted_ = true;
    } else if (ready == 0) {
      timedOut_ = true;
    } else {
      continue;
    }
    stop_();
    return;
  }
}

}  // namespace nvkit::host
