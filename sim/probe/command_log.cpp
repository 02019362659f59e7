/*
 * Writes timestamped lines to stderr or to an appended file, closing only a file it opened itself.
 */
#include "sim/probe/command_log.h"

#include <fmt/format.h>

namespace nvkit::sim::probe {

CommandLog::CommandLog() : out_(stderr) {}

CommandLog::CommandLog(const std::filesystem::path& path)
    : out_(std::fopen(path.c_str(), "a")), ownsFile_(true) {}

CommandLog::~CommandLog() {
  if (ownsFile_ && out_ != nullptr) std::fclose(out_);
}

void CommandLog::Write(std::string_view line) {
  if (out_ == nullptr) return;
  // Elapsed time is measured before taking the lock; the mutex keeps concurrent lines whole, and
  // each line is flushed at once.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::lock_guard lock(mutex_);
  fmt::print(out_, "[{:10.3f}] {}\n", seconds, line);
  std::fflush(out_);
}

}  // namespace nvkit::sim::probe
