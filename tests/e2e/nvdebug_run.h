// Runs the nvdebug program as a child with its output captured in files of a temporary folder.
#pragma once

#include <sys/types.h>

#include <chrono>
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
  int input = -1;  // write end of the program's standard input when asked for, else -1
};
StartedNvdebug StartNvdebug(const TempFolder& folder, std::vector<std::string> arguments,
                            const std::string& tag, bool pipeInput = false);
// Any program (found on PATH when `program` has no slash), started the same way.
StartedNvdebug StartProgram(const TempFolder& folder, const std::string& program,
                            std::vector<std::string> arguments, const std::string& tag);
// Waits for the run to end (closing its input first).
RunResult FinishNvdebug(const StartedNvdebug& run);
// Waits up to `bound` for the run to end; a run still going then is killed and `hung` set.
RunResult FinishNvdebugWithin(const StartedNvdebug& run, std::chrono::seconds bound, bool& hung);
// True while the run has not ended (never waits).
bool StillRunning(const StartedNvdebug& run);

// The whole file as text ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// True once `text` shows up in the file, within a generous bound.
bool WaitForText(const std::string& path, const std::string& text);

}  // namespace nvkit::e2e
