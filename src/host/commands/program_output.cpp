/*
 * Writes semihosting and RTT output under one mutex and flushes after each write, so text from
 * different threads arrives whole and is never held in a buffer. Input waits poll standard input
 * together with an eventfd. StopInput adds to the eventfd's counter, and because nothing reads
 * that counter the descriptor stays readable, so the waiting read and every later one return
 * empty.
 */
#include "commands/program_output.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace nvkit::host {

void ProgramOutput::Write(semihosting::ConsoleStream stream, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  std::FILE* file = stream == semihosting::ConsoleStream::kOut ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
}

std::string ReadInputUnless(int stopFd, std::size_t max) {
  // Index 1, the stop descriptor, is tested first below, so a stop wins even when input is ready
  // at the same moment.
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
  while (true) {
    if (poll(fds, 2, -1) < 0) {
      // A signal interrupting the wait is retried; any other poll failure is treated like the end
      // of the input.
      if (errno == EINTR) continue;
      return {};
    }
    if ((fds[1].revents & POLLIN) != 0) return {};
    // Any event on standard input, POLLHUP or POLLERR included, leads to the read, which then
    // returns 0 or -1 and gives an empty result.
    if (fds[0].revents != 0) break;
  }
  std::string bytes(max, '\0');
  const ssize_t got = ::read(STDIN_FILENO, bytes.data(), max);
  // A failed read (-1) shrinks the buffer to empty, the same as end of input.
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

ProgramOutput::ProgramOutput() : stopFd_(eventfd(0, EFD_CLOEXEC)) {}

ProgramOutput::~ProgramOutput() {
  close(stopFd_);
}

std::string ProgramOutput::Read(std::size_t max) {
  return ReadInputUnless(stopFd_, max);
}

void ProgramOutput::StopInput() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
}

void ProgramOutput::Notice(std::string_view text) {
  std::lock_guard lock(mutex_);
  fmt::print(stderr, "nvdebug: semihosting: {}\n", text);
}

void ProgramOutput::WriteChannel(std::size_t channel, std::string_view bytes, bool prefixed) {
  std::lock_guard lock(mutex_);
  if (!prefixed || channel == 0) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return;
  }
  // try_emplace starts a channel not seen before at a line start, and the reference keeps the
  // state across calls. For channel 2, "ab" then "c\nd" prints "[2] abc\n[2] d".
  bool& lineStart = atLineStart_.try_emplace(channel, true).first->second;
  std::string text;
  for (char c : bytes) {
    if (lineStart) text += fmt::format("[{}] ", channel);
    text += c;
    lineStart = c == '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace nvkit::host
