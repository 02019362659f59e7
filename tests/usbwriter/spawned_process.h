// A program started with posix_spawn, its output going to a file: safe to start many at once
// and to leave running while others start (no inherited pipes, no work between fork and exec).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nvkit::test {

class SpawnedProcess {
 public:
  SpawnedProcess() = default;
  ~SpawnedProcess();  // kills it if it still runs
  SpawnedProcess(SpawnedProcess&& other) noexcept;
  SpawnedProcess& operator=(SpawnedProcess&&) = delete;
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  // Starts `argv` with `extraEnvironment` ("NAME=value") added, stdout and stderr into
  // `outputFile`; false if it cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::string& outputFile,
             const std::vector<std::string>& extraEnvironment = {});
  bool Running();
  void Signal(int signal) const;
  // The exit code (-1 after a signal), nothing if it did not end within `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  pid_t Pid() const { return pid_; }

 private:
  bool Reap(int options);

  pid_t pid_ = -1;
  std::optional<int> exit_;
};

// Runs `argv` to its end (at most `limit`); its exit code, -1 after a signal or the limit.
int RunToEnd(const std::vector<std::string>& argv, const std::string& outputFile,
             std::chrono::milliseconds limit);

}  // namespace nvkit::test
