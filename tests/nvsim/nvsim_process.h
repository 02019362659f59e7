// Runs the nvsim program as a child process with its output captured, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nvkit::sim::testing {

class NvsimProcess {
 public:
  NvsimProcess() = default;
  ~NvsimProcess();  // kills the child if it still runs
  NvsimProcess(const NvsimProcess&) = delete;
  NvsimProcess& operator=(const NvsimProcess&) = delete;

  // False if it cannot be started or an earlier start still runs.
  bool Start(const std::vector<std::string>& arguments);
  // The first line on its standard output, nothing if none came within `limit` or it ended.
  std::optional<std::string> FirstLine(std::chrono::milliseconds limit);
  bool Signal(int signal) const;
  // Its exit code, nothing if it has not ended within `limit` (or died by a signal).
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  // Everything it wrote to standard error (read after it ended).
  std::string ErrorOutput();

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string pendingOut_;
};

}  // namespace nvkit::sim::testing
