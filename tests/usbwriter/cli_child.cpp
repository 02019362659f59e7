/*
 * Runs the command-line tool as a forked child and collects its output into a buffer while tests
 * wait for it. The child's stdout and stderr both feed one pipe. The constructor forks and execs.
 * ReadUntil and Finish pull output through ReadSome, which never blocks past the caller's
 * deadline. HasLineStarting looks only at complete lines and keeps its position, so each scan
 * resumes where the last one stopped. Finish reaps the child and marks it, so the destructor
 * neither kills nor waits again; a child that was never reaped is killed with SIGKILL on
 * destruction.
 */
#include "usbwriter/cli_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace nvkit::test {

using Clock = std::chrono::steady_clock;

CliChild::CliChild(const std::string& socket, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
  int pipeFds[2];
  // If the pipe cannot be made, no child is started: pid_ and out_ stay -1, so every read returns
  // false at once and the destructor does nothing.
  if (::pipe(pipeFds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[0]);
    ::setenv("NV_VHID_SOCKET", socket.c_str(), 1);
    // putenv keeps a pointer to the string rather than a copy; the child execs right after, so the
    // string outlives its use.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>(USBWRITER_CLI)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(USBWRITER_CLI, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
}

CliChild::~CliChild() {
  if (out_ >= 0) ::close(out_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool CliChild::ReadSome(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (out_ < 0 || left.count() <= 0) return false;
  pollfd ready{out_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[1024];
  const ssize_t got = ::read(out_, buffer, sizeof buffer);
  if (got <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// A line counts only once its newline has arrived, so a partial last line is never matched early;
// with output "a\nb" and from 0, "a" is checked, from becomes 2, and "b" waits for more output.
bool CliChild::HasLineStarting(const std::string& prefix, std::size_t& from) const {
  for (std::size_t end; (end = output_.find('\n', from)) != std::string::npos; from = end + 1)
    if (output_.compare(from, prefix.size(), prefix) == 0) return true;
  return false;
}

bool CliChild::ReadUntil(const std::string& prefix, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::size_t from = 0;
  while (!HasLineStarting(prefix, from))
    if (!ReadSome(deadline)) return false;
  return true;
}

void CliChild::Kill() {
  ::kill(pid_, SIGKILL);
}

int CliChild::Finish(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (ReadSome(deadline)) {
  }
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      timedOut_ = true;
      Kill();
      ::waitpid(pid_, &status, 0);
      break;
    }
    ::usleep(10'000);  // the output has ended; only the exit itself is outstanding
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace nvkit::test
