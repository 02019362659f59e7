/*
 * Splits a download into phases using the driver's progress notifications. An OPEN takes a mark of
 * steady-clock wall seconds, process CPU seconds and the caller's sampled counters, and appends an
 * empty phase with its label. The next CLOSE takes another mark and writes the differences into
 * that last phase.
 */
#include "phase_times.h"

#include <time.h>

#include <chrono>

namespace nvkit::bench {
namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // For example, 2 s and 500000000 ns give 2.5 s, summed over all threads of the process.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

PhaseTimes::Mark PhaseTimes::Now() const {
  const auto wall = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration<double>(wall).count(), ProcessCpuSeconds(), sampler_()};
}

void PhaseTimes::OnProgress(const AgProgress& progress) {
  if (progress.job == AG_PROGRESS_OPEN) {
    opened_ = Now();
    open_ = true;
    phases_.push_back(PhaseTime{progress.label != nullptr ? progress.label : "", 0, 0, {}});
    return;
  }
  // A CLOSE with no phase open is ignored. A second OPEN before a CLOSE re-marks the start and
  // leaves the earlier phase at zero.
  if (progress.job != AG_PROGRESS_CLOSE || !open_) return;
  open_ = false;
  const Mark closed = Now();
  PhaseTime& phase = phases_.back();
  phase.wallSeconds = closed.wall - opened_.wall;
  phase.cpuSeconds = closed.cpu - opened_.cpu;
  phase.counted.reportsOut = closed.counters.reportsOut - opened_.counters.reportsOut;
  phase.counted.reportsIn = closed.counters.reportsIn - opened_.counters.reportsIn;
  phase.counted.instructions = closed.counters.instructions - opened_.counters.instructions;
}

}  // namespace nvkit::bench
