// Who finishes a run (refreshes the registers and hands the IDE its PC): the go or step under way
// on the IDE's go thread, or the stop itself when none is. A stop from another thread thus never
// updates the registers or the IDE's PC word beside the go thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace nvkit::nvprobe51 {

class RunOwner51 {
 public:
  // Held by a go or step from its start to the end of its run.
  class Claim {
   public:
    explicit Claim(RunOwner51& owner);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    RunOwner51& owner_;
  };

  // Runs `finish` when no go or step is under way; none can start until it returns. False when
  // one is under way (it finishes the run itself).
  bool FinishIfIdle(const std::function<void()>& finish);
  // Waits up to `bound` for the go or step under way to end its run; true when it did. A call
  // from the thread that holds the claim (an IDE command run from inside the go) cannot wait
  // for itself and returns false at once.
  bool AwaitIdle(std::chrono::milliseconds bound);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int runs_ = 0;
  std::thread::id claimer_;
};

}  // namespace nvkit::nvprobe51
