// Command lines read on their own thread, so that a line typed while the target runs is seen at
// once rather than after the run: `halt` must stop the run it arrives during.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nvkit::host {

// The longest line taken; a longer one (input without line ends, such as a device) is skipped
// with an error instead of filling memory.
inline constexpr std::size_t kMaxInputLine = 64 * 1024;

class CommandInput {
 public:
  // Called on the reader thread for every line; true when it dealt with the line at once, which
  // then never reaches Next().
  using Urgent = std::function<bool(const std::string&)>;

  // Reads `fd` (not owned) until its end or until destroyed.
  CommandInput(int fd, Urgent urgent);
  ~CommandInput();
  CommandInput(const CommandInput&) = delete;
  CommandInput& operator=(const CommandInput&) = delete;

  // The next line in the order read; waits for it. Nothing once the input has ended.
  std::optional<std::string> Next();
  // Lines skipped for being longer than kMaxInputLine.
  int SkippedLines() const { return skipped_; }

 private:
  void Read();
  void Offer(std::string line);
  void End();
  void TakeLines(std::string& pending, bool& skipping);

  int fd_;
  Urgent urgent_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  std::atomic<bool> done_{false};
  std::atomic<int> skipped_{0};
  std::thread thread_;
};

}  // namespace nvkit::host
