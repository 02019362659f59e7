// Runs the nvdebug program as a child with its output captured in files of a temporary folder.
#pragma once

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

// The whole file as text ("" when it cannot be read).
std::string ReadFile(const std::string& path);

}  // namespace nvkit::e2e
