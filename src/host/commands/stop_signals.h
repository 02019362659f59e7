// Ctrl-C and a time limit for a long wait on the target: SIGINT is taken from the process (it
// no longer ends it) and read on a thread of its own, with the deadline; either calls `stop`
// once. The caller then asks which of the two it was.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace nvkit::host {

class StopSignals {
 public:
  // `limit` none: no time limit. `stop` runs on the watching thread.
  StopSignals(std::optional<std::chrono::milliseconds> limit, std::function<void()> stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Takes SIGINT from the process: call before any thread starts (threads inherit it), so the
  // signal is left for the watching thread.
  static void BlockInterrupt();

  bool Interrupted() const { return interrupted_; }
  bool TimedOut() const { return timedOut_; }

 private:
  void Watch(std::optional<std::chrono::steady_clock::time_point> deadline);

  std::function<void()> stop_;
  int signalFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> timedOut_{false};
  std::thread thread_;
};

}  // namespace nvkit::host
