/*
 * Runs the RTT loop. Locate reads the control block once, from the given address or after a
 * throttled RAM scan. After that, each PollOnce writes queued host input into down channel 0 and
 * hands every up channel's new bytes to the sink. Send and Stop only change pending_, newInput_
 * and stop_ under mutex_ and wake Run's wait. channels_, broken_ and looksUntilScan_ are used
 * without the lock, so PollOnce, Run and Locate belong to a single polling thread.
 */
#include "rtt/rtt_poller.h"

namespace nvkit::host::rtt {
namespace {

// A RAM scan is costly: while no block is found, one in this many looks scans.
constexpr int kLooksPerScan = 10;

}  // namespace

RttPoller::RttPoller(MemoryPort& memory, PollerSettings settings, Sink sink, Failure failed)
    : memory_(memory),
      settings_(std::move(settings)),
      sink_(std::move(sink)),
      failed_(std::move(failed)) {}

std::optional<uint32_t> RttPoller::BlockAddress() const {
  std::lock_guard lock(mutex_);
  return found_;
}

bool RttPoller::Locate() {
  std::optional<uint32_t> address = settings_.blockAddress;
  if (!address) {
    // looksUntilScan_ starts at 0, so the first look scans. After each scan it is reset to 10, the
    // next ten looks return at once, and the eleventh scans again. A fixed address is read on
    // every look.
    if (looksUntilScan_-- > 0) return false;
    looksUntilScan_ = kLooksPerScan;
    address = ScanForControlBlock(memory_, settings_.scan);
    if (!address) return false;
  }
  auto block = RttChannels::ReadControlBlock(memory_, *address);
  if (!block) return false;
  // A header that does not parse yet leaves channels_ empty, so the next look tries again.
  channels_.emplace(memory_, std::move(*block));
  std::lock_guard lock(mutex_);
  found_ = address;
  return true;
}

bool RttPoller::SendPending() {
  std::string bytes;
  {
    std::lock_guard lock(mutex_);
    // The queue is copied under the lock and written without it, so Send is never held up by
    // adapter exchanges. Only the bytes actually taken are erased from the front, so anything
    // appended in the meantime stays queued.
    bytes = pending_;
  }
  if (bytes.empty() || channels_->Block().down.empty()) return false;
  const auto taken = channels_->WriteDown(0, bytes);
  if (!taken) return false;
  std::lock_guard lock(mutex_);
  pending_.erase(0, *taken);
  // Only a write that moved bytes counts as activity, which makes the schedule skip its wait.
  return *taken > 0;
}

bool RttPoller::PollOnce() {
  // Once broken_ is set, every look returns false at once.
  if (broken_ || (!channels_ && !Locate())) return false;
  bool moved = SendPending();
  const std::optional<std::vector<std::string>> bytes = channels_->ReadUp();
  if (!bytes) {
    // broken_ is set before failed_ is called, so the failure is reported once and Run leaves its
    // loop.
    broken_ = true;
    failed_("reading the RTT buffers in target memory failed");
    return false;
  }
  for (std::size_t channel = 0; channel < bytes->size(); ++channel) {
    if ((*bytes)[channel].empty()) continue;
    sink_(channel, (*bytes)[channel]);
    moved = true;
  }
  return moved;
}

void RttPoller::Run() {
  PollSchedule schedule(settings_.idleInterval);
  while (true) {
    const bool moved = PollOnce();
    std::unique_lock lock(mutex_);
    if (stop_ || broken_) break;
    const auto wait = schedule.Next(moved);
    // A Send or Stop cuts the wait short. Clearing newInput_ means only a later Send wakes the
    // next wait.
    if (wait.count() > 0) wake_.wait_for(lock, wait, [this] { return stop_ || newInput_; });
    newInput_ = false;
    if (stop_) break;
  }
  // The extra look after Stop drains what the target wrote during the last wait.
  PollOnce();
}

void RttPoller::Stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake_.notify_all();
}

void RttPoller::Send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  pending_.append(bytes);
  newInput_ = true;
  wake_.notify_all();
}

}  // namespace nvkit::host::rtt
