// Streams a target's RTT up channels to a sink and the host's input into down channel 0, on the
// caller's thread until Stop(). Until the control block is set up (the program has not reached
// its RTT initialisation yet) it keeps looking for it: at the given address, or by a RAM scan.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "rtt/control_block_locator.h"
#include "rtt/poll_schedule.h"
#include "rtt/rtt_channels.h"

namespace nvkit::host::rtt {

struct PollerSettings {
  std::optional<uint32_t> blockAddress;  // none: scan `scan`
  ScanRange scan;
  std::chrono::milliseconds idleInterval = PollSchedule::kIdleInterval;
};

class RttPoller {
 public:
  // `sink` gets each up channel's new bytes (on the polling thread); `failed` once, with the
  // reason, when target memory stops answering (the poller then ends).
  using Sink = std::function<void(std::size_t channel, std::string_view bytes)>;
  using Failure = std::function<void(const std::string& reason)>;

  RttPoller(MemoryPort& memory, PollerSettings settings, Sink sink, Failure failed);

  // Polls until Stop(); the last look before returning drains what the target wrote.
  void Run();
  // One look at every up channel (and pending input); true when data moved. The control block
  // is looked for first when not known yet.
  bool PollOnce();
  // Any thread: Run() returns after its current look.
  void Stop();
  // Any thread: bytes for down channel 0, written as room appears.
  void Send(std::string_view bytes);
  // The block's address once found.
  std::optional<uint32_t> BlockAddress() const;

 private:
  bool Locate();
  bool SendPending();

  MemoryPort& memory_;
  PollerSettings settings_;
  Sink sink_;
  Failure failed_;
  std::optional<RttChannels> channels_;
  std::optional<uint32_t> found_;
  mutable std::mutex mutex_;  // guards pending_, stop_, newInput_ and found_ for other threads
  std::condition_variable wake_;
  std::string pending_;
  bool stop_ = false;
  bool newInput_ = false;
  bool broken_ = false;
  int looksUntilScan_ = 0;
};

}  // namespace nvkit::host::rtt
