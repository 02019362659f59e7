/*
 * Runs the phases of a three-step transfer, with `transfer` as the state they share. Phase 0
 * clears it and arms it at a word-aligned address, and data phases go to the caller's handler.
 * Phase 2 succeeds only when a start armed it and no fault was recorded, and then it clears the
 * state.
 */
#include "sim/probe/step_transfer.h"

#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

std::string StartStepTransfer(CommandContext& context, const Request& request,
                              StepTransfer& transfer) {
  const uint32_t address = request.U32(3);
  const std::string decoded = fmt::format("MemOpt_TransStartAddr address=0x{:08X} ", address);
  // The state is cleared first, so a refused start leaves no transfer active and a later end
  // fails.
  transfer = {};
  if (!context.state.connected) return decoded + ReplyStatus(context, false, "not connected");
  transfer.active = true;
  transfer.address = WordAligned(address);
  return decoded + ReplyStatus(context, true);
}

std::string EndStepTransfer(CommandContext& context, StepTransfer& transfer) {
  const bool ok = transfer.active && !transfer.fault;
  const char* why = !transfer.active ? "no transfer started"
                    : transfer.fault ? "data phase failed"
                                     : "";
  // The state is cleared whatever the outcome, so a second end in a row reports that no transfer
  // was started.
  transfer = {};
  return "MemOpt_TransEndCmd " + ReplyStatus(context, ok, why);
}

std::string RunTransferPhase(CommandContext& context, const Request& request,
                             StepTransfer& transfer, PhaseHandler data, PhaseHandler combined) {
  switch (request.U8(2)) {
    case kTransStartAddr:
      return StartStepTransfer(context, request, transfer);
    case kTransData:
      return data(context, request);
    case kTransEnd:
      return EndStepTransfer(context, transfer);
    case kTransCombined:
      // On older firmware, phase 3 breaks out of the switch to the unknown-phase failure below.
      if (!KnowsCombinedTransfers(context.config)) break;
      return combined(context, request);
    default:
      break;
  }
  return fmt::format("phase {} ", request.U8(2)) + ReplyStatus(context, false, "unknown phase");
}

}  // namespace nvkit::sim::probe
