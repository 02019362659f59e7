// Shows the driver's progress notifications and output lines during a flash download: on a
// terminal one bar per phase with percentage and KiB/s, redrawn in place; otherwise one plain
// line per finished phase.
#pragma once

#include <nvkit/agdi.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::host {

class FlashProgress {
 public:
  FlashProgress(uint64_t totalBytes, bool terminal) : total_(totalBytes), terminal_(terminal) {}

  void OnProgress(const AgProgress& progress);
  void OnLine(std::string_view line);
  // The driver's output lines so far, without line ends.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  using Clock = std::chrono::steady_clock;

  void Draw();
  void ClearBar();
  double Rate() const;

  uint64_t total_;
  bool terminal_;
  bool open_ = false;
  std::string label_;
  int percent_ = 0;
  Clock::time_point started_{};
  std::vector<std::string> lines_;
};

}  // namespace nvkit::host
