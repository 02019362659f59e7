// The util-linux flock program as the other process that holds or probes a device node's lock.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace nvkit::platform::hid::testing {

// Runs the flock program with `arguments` in its own process group; its pid (-1 on failure).
pid_t SpawnFlock(std::vector<std::string> arguments);

// A flock process holding `node` until destroyed; Pid() is the lock holder's pid, -1 when the
// hold could not be set up within a generous bound. `folder` takes its ready marker.
class FlockHolder {
 public:
  FlockHolder(const std::string& node, const std::string& folder);
  ~FlockHolder();
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  void Stop();
  pid_t pid_ = -1;
};

}  // namespace nvkit::platform::hid::testing
