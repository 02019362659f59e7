#include "commands/program_output.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>

namespace nvkit::host {

void ProgramOutput::Write(semihosting::ConsoleStream stream, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  std::FILE* file = stream == semihosting::ConsoleStream::kOut ? stdout : stderr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
}

std::string ProgramOutput::Read(std::size_t max) {
  std::string bytes(max, '\0');
  const ssize_t got = ::read(STDIN_FILENO, bytes.data(), max);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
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
