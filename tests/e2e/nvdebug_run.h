// Runs the nvdebug program as a child with its output captured in files of a temporary folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "simulator_process.h"

namespace nvkit::e2e {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

RunResult RunNvdebug(const TempFolder& folder, std::vector<std::string> arguments);

// An nvdebug run started and not yet waited for; its output goes to files named by `tag`.
struct StartedNvdebug {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};
StartedNvdebug StartNvdebug(const TempFolder& folder, std::vector<std::string> arguments,
                            const std::string& tag);
// Waits for the run to end.
RunResult FinishNvdebug(const StartedNvdebug& run);
// True while the run has not ended (never waits).
bool StillRunning(const StartedNvdebug& run);

// The whole file as text ("" when it cannot be read).
std::string ReadFile(const std::string& path);

}  // namespace nvkit::e2e
