#include "gdbserver/target_run.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace nvkit::host::gdb {

TargetRun::TargetRun(IdeSession& session)
    : session_(session), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TargetRun::~TargetRun() {
  RequestStop();
  Join();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void TargetRun::Start() {
  stopRequested_ = false;
  session_.DebugState().runFlags &= ~uint32_t{AG_RUN_BREAKPOINTS_NOT_PLACED};
  thread_ = std::thread([this] {
    session_.GoStep(AG_GO_RUN, 0, nullptr);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof(one));
  });
}

void TargetRun::RequestStop() {
  if (!Running() || stopRequested_.exchange(true)) return;
  session_.GoStep(AG_GO_STOP, 0, nullptr);
}

bool TargetRun::Join() {
  if (!Running()) return false;
  thread_.join();
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof(count));
  if (!stopRequested_) return false;
  // A request that came after the driver had already seen the halt would still be pending and
  // end the next run at once; a step of no instructions clears it.
  const AgStopRecord stop = session_.DebugState().stop;
  session_.GoStep(AG_GO_STEP, 0, nullptr);
  session_.DebugState().stop = stop;
  return true;
}

}  // namespace nvkit::host::gdb
