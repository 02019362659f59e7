#include "commands/command_input.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace nvkit::host {

CommandInput::CommandInput(int fd, Urgent urgent)
    : fd_(fd), urgent_(std::move(urgent)), thread_([this] { Read(); }) {}

CommandInput::~CommandInput() {
  done_ = true;
  thread_.join();
}

// Polls with a short tick so that the destructor never waits on a terminal nobody types into.
void CommandInput::Read() {
  std::string pending;
  bool skipping = false;
  std::array<char, 4096> buffer{};
  while (!done_) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, 100);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t count = polled < 0 ? -1 : read(fd_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(count));
    TakeLines(pending, skipping);
  }
  if (!pending.empty() && !skipping) Offer(std::move(pending));
  End();
}

// Offers the complete lines of `pending`; a line that grows past the cap is dropped as it comes
// (`skipping` until its end).
void CommandInput::TakeLines(std::string& pending, bool& skipping) {
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    if (!skipping) Offer(pending.substr(0, end));
    skipping = false;
    pending.erase(0, end + 1);
  }
  if (pending.size() <= kMaxInputLine) return;
  if (!skipping) {
    ++skipped_;
    fmt::print(stderr, "nvdebug: an input line is longer than {} bytes; it is skipped\n",
               kMaxInputLine);
  }
  skipping = true;
  pending.clear();
}

void CommandInput::Offer(std::string line) {
  if (urgent_(line)) return;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  arrived_.notify_one();
}

void CommandInput::End() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_one();
}

std::optional<std::string> CommandInput::Next() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !lines_.empty() || ended_; });
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

}  // namespace nvkit::host
