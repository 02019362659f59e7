/*
 * Starts the nvsim program as a child with its standard output and error on pipes. Tests can then
 * wait for its first output line, signal it, collect its exit code and drain its error output.
 * Start must come first, FirstLine keeps unread output in pendingOut_, and the destructor kills
 * and reaps a child that is still running.
 */
#include "nvsim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace nvkit::sim::testing {

namespace {

// Reads what is available on `fd` within `waitMs`; false at end of file or error.
bool ReadSome(int fd, std::string& into, int waitMs) {
  pollfd descriptor{fd, POLLIN, 0};
  // A timeout or a poll error counts as nothing read yet, not as end of file.
  if (::poll(&descriptor, 1, waitMs) <= 0) return true;
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof(buffer));
  // read returns 0 once the write end is closed, which happens when the child has ended.
  if (got <= 0) return false;
  into.append(buffer, static_cast<size_t>(got));
  return true;
}

}  // namespace

// The child is killed, then waited for, so it neither outlives the test nor lingers unreaped.
NvsimProcess::~NvsimProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (stdout_ >= 0) ::close(stdout_);
  if (stderr_ >= 0) ::close(stderr_);
}

bool NvsimProcess::Start(const std::vector<std::string>& arguments) {
  if (pid_ > 0) return false;
  // Descriptors left from an earlier, finished run are closed before new pipes replace them.
  for (int* fd : {&stdout_, &stderr_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  pendingOut_.clear();
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> argv;
  std::string program = NVSIM_PROGRAM;
  argv.push_back(program.data());
  // argv needs writable char pointers; the copies keep them valid until posix_spawn returns.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  stdout_ = out[0];
  stderr_ = err[0];
  // On failure pid_ is reset so a later Start is allowed.
  if (spawned != 0) pid_ = -1;
  return spawned == 0;
}

std::optional<std::string> NvsimProcess::FirstLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pendingOut_.find('\n') == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !ReadSome(stdout_, pendingOut_, 50))
      return std::nullopt;
  }
  // The line stays in pendingOut_, so a second call returns the same line.
  return pendingOut_.substr(0, pendingOut_.find('\n'));
}

bool NvsimProcess::Signal(int signal) const {
  return pid_ > 0 && ::kill(pid_, signal) == 0;
}

std::optional<int> NvsimProcess::WaitExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Death by a signal gives no code, but pid_ is still cleared.
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::string NvsimProcess::ErrorOutput() {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Reads until end of file or for at most two seconds; text read here is consumed, so another
  // call returns only what came later.
  while (std::chrono::steady_clock::now() < deadline && ReadSome(stderr_, text, 50)) {
  }
  return text;
}

}  // namespace nvkit::sim::testing
