// What reads (0x0006) and writes (0x8006) share: the phase dispatch and the start and end
// phases of three-step transfers.
#pragma once

#include "sim/probe/command_context.h"

namespace nvkit::sim::probe {

// The adapter moves whole words from the address rounded down.
constexpr uint32_t WordAligned(uint32_t address) {
  return address & ~uint32_t{3};
}

// Combined transfers (phase 3) came with firmware major version 2; older firmware does not know
// the phase.
constexpr uint16_t kFirstCombinedFirmware = 2;
inline bool KnowsCombinedTransfers(const ProbeConfig& config) {
  return config.firmwareMajor >= kFirstCombinedFirmware;
}

using PhaseHandler = std::string (*)(CommandContext& context, const Request& request);

// Byte 2 chooses the phase: 0 and 2 act on `transfer`, 1 runs `data`, 3 runs `combined` where the
// firmware knows it; anything else fails.
std::string RunTransferPhase(CommandContext& context, const Request& request,
                             StepTransfer& transfer, PhaseHandler data, PhaseHandler combined);

// Phase 0, `MemOpt_TransStartAddr`: address in bytes 3-6.
std::string StartStepTransfer(CommandContext& context, const Request& request,
                              StepTransfer& transfer);
// Phase 2, `MemOpt_TransEndCmd`: fails when no transfer was started or a data phase failed.
std::string EndStepTransfer(CommandContext& context, StepTransfer& transfer);

}  // namespace nvkit::sim::probe
