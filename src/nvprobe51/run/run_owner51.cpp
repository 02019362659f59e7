/*
 * Counts the go and step calls under way, so a stop on another thread can either finish idle work
 * under the same lock or wait for the last claim to end. The claiming thread's id lets AwaitIdle
 * refuse to wait on itself.
 */
#include "run/run_owner51.h"

namespace nvkit::nvprobe51 {

RunOwner51::Claim::Claim(RunOwner51& owner) : owner_(owner) {
  std::lock_guard lock(owner_.mutex_);
  ++owner_.runs_;
  owner_.claimer_ = std::this_thread::get_id();
}

RunOwner51::Claim::~Claim() {
  std::lock_guard lock(owner_.mutex_);
  if (--owner_.runs_ == 0) owner_.claimer_ = {};
  owner_.ended_.notify_all();
}

bool RunOwner51::FinishIfIdle(const std::function<void()>& finish) {
  std::lock_guard lock(mutex_);
  if (runs_ != 0) return false;
  finish();
  return true;
}

bool RunOwner51::AwaitIdle(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // A claim held by the calling thread cannot end while that thread waits, so false is returned at
  // once.
  if (runs_ != 0 && claimer_ == std::this_thread::get_id()) return false;
  return ended_.wait_for(lock, bound, [this] { return runs_ == 0; });
}

}  // namespace nvkit::nvprobe51
