// What a command handler works with, and the shape of a handler.
#pragma once

#include <string>

#include "sim/cortexm/cortexm_target.h"
#include "sim/probe/probe_config.h"
#include "sim/probe/probe_state.h"
#include "sim/probe/reply_channel.h"
#include "sim/probe/wire.h"

namespace nvkit::sim::probe {

struct CommandContext {
  const ProbeConfig& config;
  ProbeState& state;
  CortexMTarget& target;
  ReplyChannel& reply;
};

// Carries out one command and sends its reply (or, for a data reply that cannot be given,
// nothing, which the host sees as a time-out). Returns the log text: the decoded request
// and the outcome.
using CommandHandler = std::string (*)(CommandContext& context, const Request& request);

}  // namespace nvkit::sim::probe
