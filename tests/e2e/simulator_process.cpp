/*
 * Starts nvsim as a child with posix_spawn, with its stdout on a pipe, and waits until it prints a
 * line with NV_VHID_SOCKET=. It then exports the socket path as NV_VHID_SOCKET, so code in this
 * process reaches the simulator. Failures are reported with ADD_FAILURE and leave pid_ at -1, so
 * Running() is false. The destructor unsets the variable, stops the child with SIGTERM and then
 * SIGKILL after 5 s, and removes the temporary folder. TempFolder shares the same folder helper.
 */
#include "simulator_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace nvkit::e2e {
namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr const char* kSocketLine = "NV_VHID_SOCKET=";

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nvkit-e2e.XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. On failure the result is empty, and the destructors then
  // skip removal.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Waits for the child to end, killing it when SIGTERM does not end it in time.
void StopChild(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  // WNOHANG polls every 10 ms; a result other than 0 (reaped or error) ends the wait.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TempFolder::TempFolder() : path_(MakeTempFolder()) {}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& arguments)
    : folder_(MakeTempFolder()) {
  socket_ = folder_ + "/bus.sock";
  // NVSIM_PATH is both the program spawned and argv[0]. The caller's arguments follow the socket
  // option.
  std::vector<std::string> argv{NVSIM_PATH, "--exit-with-parent", "--socket", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argvPointers;
  // These point into the strings of argv, which stays alive until posix_spawn returns; data()
  // gives the non-const char* that posix_spawn wants.
  for (std::string& argument : argv) argvPointers.push_back(argument.data());
  argvPointers.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end and the unused read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int spawned =
      posix_spawn(&pid_, NVSIM_PATH, &actions, nullptr, argvPointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so once the child exits, read returns 0 and WaitForSocketLine
  // stops early instead of waiting out 15 s.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    ADD_FAILURE() << "cannot start " << NVSIM_PATH;
    return;
  }
  const bool ready = WaitForSocketLine(out[0]);
  close(out[0]);
  if (!ready) {
    ADD_FAILURE() << "nvsim did not report its socket";
    StopChild(pid_);
    pid_ = -1;
    return;
  }
  // Set only once the simulator is ready, overwriting any earlier value.
  setenv("NV_VHID_SOCKET", socket_.c_str(), 1);
}

bool SimulatorProcess::WaitForSocketLine(int fd) {
  std::string text;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    // Polls in 100 ms slices so the deadline is checked; timeouts and poll errors just loop again.
    if (poll(&entry, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    // 0 means the child closed its stdout, or the read failed; either way no socket line will
    // come.
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    // The marker and a newline may appear in any chunks, in any order, across the whole collected
    // text.
    if (text.find(kSocketLine) != std::string::npos && text.find('\n') != std::string::npos) {
      return true;
    }
  }
  return false;
}

SimulatorProcess::~SimulatorProcess() {
  // Unset before the child is stopped, so nothing here points at a socket that is going away.
  unsetenv("NV_VHID_SOCKET");
  if (pid_ > 0) StopChild(pid_);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace nvkit::e2e
