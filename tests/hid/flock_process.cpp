/*
 * Runs the util-linux flock program as a separate process group, either briefly to probe a lock
 * or, through FlockHolder, to hold one until destroyed. FlockHolder treats the lock as held only
 * once the shell that flock starts has created the ready marker.
 */
#include "flock_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace nvkit::platform::hid::testing {

pid_t SpawnFlock(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "flock");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // With this flag and no group given, the child leads a new group whose ID is its pid, which Stop
  // relies on.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "flock", nullptr, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

FlockHolder::FlockHolder(const std::string& node, const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string ready = (fs::path(folder) / "flock-ready").string();
  const pid_t pid = SpawnFlock({node, "sh", "-c", "touch " + ready + "; exec sleep 60"});
  if (pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // pid_ is set before the check so Stop can end a flock that gave no ready marker within 30
  // seconds.
  pid_ = pid;
  if (!fs::exists(ready)) Stop();
}

FlockHolder::~FlockHolder() {
  Stop();
}

void FlockHolder::Stop() {
  // A negative pid sends SIGTERM to the whole group, reaching sleep as well as flock; waitpid then
  // reaps flock.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace nvkit::platform::hid::testing
