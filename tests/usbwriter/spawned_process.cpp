/*
 * Starts a program through posix_spawnp with stdout and stderr appended to one file and stdin read
 * from /dev/null, then follows it by pid until its exit status is collected. Start stores the pid
 * and clears any earlier exit code. Running, Wait and the destructor learn of the ending through
 * Reap, which stores the code in exit_, so later calls no longer touch the pid. A child not yet
 * seen to end is killed and reaped on destruction.
 */
#include "usbwriter/spawned_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace nvkit::test {

using Clock = std::chrono::steady_clock;

SpawnedProcess::~SpawnedProcess() {
  // A pid of -1 marks a process never started, failed to start or moved from; a set exit_ means it
  // was already reaped, so it is neither killed nor waited for again.
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    // Options 0 makes waitpid block until the killed child has ended.
    Reap(0);
  }
}

SpawnedProcess::SpawnedProcess(SpawnedProcess&& other) noexcept
    : pid_(other.pid_), exit_(other.exit_) {
  // The source gives up the child, so its own destructor neither kills nor reaps it.
  other.pid_ = -1;
}

bool SpawnedProcess::Start(const std::vector<std::string>& argv, const std::string& outputFile,
                           const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment = extraEnvironment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> args;
  // The pointers point into the strings of argv and environment, which outlive the spawn call
  // below.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Added after the open, so stderr is a copy of the descriptor opened on the output file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int failed = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  exit_.reset();
  if (failed != 0) pid_ = -1;
  return failed == 0;
}

bool SpawnedProcess::Reap(int options) {
  int status = 0;
  // False while a WNOHANG wait finds the child still running (waitpid returns 0) or when waitpid
  // fails; a child ended by a signal is stored as -1.
  if (::waitpid(pid_, &status, options) != pid_) return false;
  exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool SpawnedProcess::Running() { return pid_ > 0 && !exit_ && !Reap(WNOHANG); }

void SpawnedProcess::Signal(int signal) const {
  if (pid_ > 0 && !exit_) ::kill(pid_, signal);
}

// Polls every 5 ms, so the run may outlast the limit by up to one poll; on time-out it returns
// nullopt and leaves the child running.
std::optional<int> SpawnedProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_;
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& outputFile,
             std::chrono::milliseconds limit) {
  SpawnedProcess process;
  if (!process.Start(argv, outputFile)) return -1;
  const auto code = process.Wait(limit);
  return code.value_or(-1);
}

}  // namespace nvkit::test
