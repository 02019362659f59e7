/*
 * Starts bench child programs with posix_spawnp, with standard input from /dev/null and both
 * output streams going into one file, and reaps them with wait4 for their exit status and resource
 * use. StartSimulator builds on SpawnProcess. It puts the program path and the socket option ahead
 * of the caller's arguments, polls until the socket file exists, and then exports NV_VHID_SOCKET.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace nvkit::bench {

pid_t SpawnProcess(std::vector<std::string> arguments, const std::string& out) {
  std::vector<char*> argv;
  // The argument strings are owned by this by-value vector, so these pointers stay valid through
  // the spawn call.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // This is opened after standard output, which already truncated the file, so O_APPEND keeps
  // error text at the end and does not truncate a second time.
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  // posix_spawnp reports failure as an error number, not through pid, so pid is reset here and
  // callers see -1 on any failure.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitForProcess(pid_t pid, rusage* usage) {
  int status = 0;
  if (wait4(pid, &status, 0, usage) < 0) return -1;
  // A child ended by a signal, such as the SIGTERM sent on timeout below, also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t StartSimulator(const std::string& path, std::vector<std::string> arguments,
                     const std::string& socket, const std::string& out) {
  // For path p and arguments {"-v"}, the command becomes p --socket <socket> -v.
  arguments.insert(arguments.begin(), {path, "--socket", socket});
  const pid_t simulator = SpawnProcess(std::move(arguments), out);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A failed spawn skips the wait. Otherwise the socket is polled every 20 ms for up to 10 s, and
  // on timeout the child is terminated and reaped.
  while (simulator > 0 && !std::filesystem::exists(socket)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(simulator, SIGTERM);
      WaitForProcess(simulator);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);
  return simulator;
}

}  // namespace nvkit::bench
