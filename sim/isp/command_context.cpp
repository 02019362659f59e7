/*
 * Helpers that let a handler write its reply, its busy window and a programming transfer into the
 * shared chip state.
 */
#include "sim/isp/command_context.h"

#include <algorithm>

namespace nvkit::sim::isp {

void CommandContext::Answer(const Request& request, const Status& status) {
  std::fill(state.reply.begin(), state.reply.end(), 0);
  std::copy_n(request.Data().begin(), kEchoBytes, state.reply.begin());
  std::copy(status.begin(), status.end(), state.reply.begin() + kEchoBytes);
  state.replyShowsBusy = false;
}

// Call this after Answer, because Answer clears replyShowsBusy and would hide the busy pattern.
void CommandContext::StartBusy(uint32_t ms) {
  if (!config.timing || ms == 0) return;
  state.busyUntil = now + std::chrono::milliseconds(ms);
  state.replyShowsBusy = true;
}

void CommandContext::StartTransfer(const Request& request, uint32_t address, uint32_t blocks) {
  DataTransfer transfer;
  transfer.address = address;
  transfer.blocksLeft = blocks;
  std::copy_n(request.Data().begin(), kEchoBytes, transfer.echo.begin());
  // The data-block time limit counts from this acknowledgement until the first block arrives.
  transfer.lastReport = now;
  state.transfer = transfer;
  Answer(request, kAcknowledge);
}

}  // namespace nvkit::sim::isp
