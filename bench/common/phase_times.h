// Where a download's time goes: for each phase the driver opens a progress bar for (erase,
// program, verify), the wall time, the process's CPU time and what the caller's sampler counts
// (reports on the bus, instructions the emulated core executed) between opening and closing it.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nvkit::bench {

struct PhaseCounters {
  uint64_t reportsOut = 0;
  uint64_t reportsIn = 0;
  uint64_t instructions = 0;
};

struct PhaseTime {
  std::string label;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // all threads of this process: host, bus, probe and emulated core
  PhaseCounters counted;  // what the phase added
};

class PhaseTimes {
 public:
  using Sampler = std::function<PhaseCounters()>;
  explicit PhaseTimes(Sampler sampler) : sampler_(std::move(sampler)) {}

  // Feed the driver's progress notifications: OPEN starts a phase, CLOSE ends it.
  void OnProgress(const AgProgress& progress);
  const std::vector<PhaseTime>& Phases() const { return phases_; }

 private:
  struct Mark {
    double wall = 0;
    double cpu = 0;
    PhaseCounters counters;
  };
  Mark Now() const;

  Sampler sampler_;
  Mark opened_;
  bool open_ = false;
  std::vector<PhaseTime> phases_;
};

}  // namespace nvkit::bench
