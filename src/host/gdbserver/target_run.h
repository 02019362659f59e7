// A run of the target on its own thread, so that the server keeps reading its client while the
// driver's run call blocks: an interrupt from GDB stops the run from the server's thread, as the
// IDE stops a run from another thread. The end of a run makes WakeFd() readable.
#pragma once

#include <atomic>
#include <thread>

#include "ide/ide_session.h"

namespace nvkit::host::gdb {

class TargetRun {
 public:
  explicit TargetRun(IdeSession& session);
  ~TargetRun();
  TargetRun(const TargetRun&) = delete;
  TargetRun& operator=(const TargetRun&) = delete;

  // Starts a run until a breakpoint, a watchpoint or a stop request (must not be running).
  void Start();
  bool Running() const { return thread_.joinable(); }
  // Readable once the run has ended and until Join().
  int WakeFd() const { return wakeFd_; }
  // Asks a run in progress to stop (no effect when none is).
  void RequestStop();
  // Waits for the run to end; true when it ended on a stop request.
  bool Join();

 private:
  IdeSession& session_;
  int wakeFd_ = -1;
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
};

}  // namespace nvkit::host::gdb
