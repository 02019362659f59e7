// One handler per adapter command (see command_table.cpp for which code runs which).
#pragma once

#include "sim/probe/command_codes.h"
#include "sim/probe/command_context.h"

namespace nvkit::sim::probe {

std::string Identify(CommandContext& context, const Request& request);
std::string ReadRegValue(CommandContext& context, const Request& request);
std::string WriteRegValue(CommandContext& context, const Request& request);
std::string MemoryRead(CommandContext& context, const Request& request);
std::string MemoryWrite(CommandContext& context, const Request& request);
// A continuation report of a combined write (raw data, no header).
std::string ContinueCombinedWrite(CommandContext& context, std::span<const uint8_t> data);
std::string StatusQuery(CommandContext& context, const Request& request);
std::string RunCommand(CommandContext& context, const Request& request);
std::string HaltReset(CommandContext& context, const Request& request);
std::string RunningReset(CommandContext& context, const Request& request);
std::string Connect(CommandContext& context, const Request& request);
std::string Disconnect(CommandContext& context, const Request& request);
std::string SetSwdClock(CommandContext& context, const Request& request);
std::string BreakpointComparator(CommandContext& context, const Request& request);
std::string Go(CommandContext& context, const Request& request);
std::string Stop(CommandContext& context, const Request& request);
std::string SingleStep(CommandContext& context, const Request& request);

// Shared outcomes: a status reply, or no reply at all for a data reply that cannot be given.
std::string ReplyStatus(CommandContext& context, bool ok, std::string_view detail = {});
std::string NoReply(std::string_view reason);

}  // namespace nvkit::sim::probe
