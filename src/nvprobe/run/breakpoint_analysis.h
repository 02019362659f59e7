// The breakpoint analysis before a run: what the enabled breakpoints need of the target, and
// whether it has it. Result 0, or the index of the message that refuses the run.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <vector>

#include "run/run_bookkeeping.h"

namespace nvkit::nvprobe {

enum AnalysisResult : uint32_t {
  kAnalysisOk = 0,
  kAnalysisConditional = 1,
  kAnalysisWatchpoints = 2,
  kAnalysisWatchShape = 3,
  kAnalysisBreakpoints = 7,
};

inline constexpr uint32_t kNoTemporary = 0xFFFFFFFF;

// The message for a non-zero result.
const char* AnalysisMessage(uint32_t result);

// The temporary record (set up for `temporary` unless it is kNoTemporary) followed by the list.
std::vector<AgBreakpoint*> AnalysedList(AgBreakpoint& temporaryRecord, AgBreakpoint* head,
                                        uint32_t temporary);

// Counts the enabled records of `list` into `counts` and checks them against `dwtFree`
// comparators.
uint32_t AnalyseBreakpoints(const std::vector<AgBreakpoint*>& list, uint32_t dwtFree,
                            BreakpointCounts& counts);

bool Enabled(const AgBreakpoint& bp);
uint32_t Kind(const AgBreakpoint& bp);

}  // namespace nvkit::nvprobe
