// Run control: 0x000A status query, 0x800A go, 0x800B stop, 0x800C single step,
// 0x8002 halt-reset, 0x8010 running reset.
#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

namespace {
constexpr std::chrono::milliseconds kHaltWait{200};
constexpr uint8_t kRunning = 1;
constexpr uint8_t kHalted = 0;
}  // namespace

// Byte 0: 1 running, 0 halted. Answers without a connection too: it only reads the core state.
std::string StatusQuery(CommandContext& context, const Request&) {
  const bool running = !context.target.IsHalted();
  const uint8_t state = running ? kRunning : kHalted;
  context.reply.Send(std::span<const uint8_t>(&state, 1));
  return running ? "-> running" : "-> halted";
}

// Succeeds when the core runs afterwards, also when it already ran.
std::string Go(CommandContext& context, const Request&) {
  if (!context.state.connected) return ReplyStatus(context, false, "not connected");
  const bool ok = context.target.Resume() || !context.target.IsHalted();
  return ReplyStatus(context, ok);
}

std::string Stop(CommandContext& context, const Request&) {
  if (!context.state.connected) return ReplyStatus(context, false, "not connected");
  context.target.Halt();
  return ReplyStatus(context, context.target.WaitForHalt(kHaltWait), "");
}

std::string SingleStep(CommandContext& context, const Request&) {
  if (!context.state.connected) return ReplyStatus(context, false, "not connected");
  if (!context.target.IsHalted()) return ReplyStatus(context, false, "core running");
  return ReplyStatus(context, context.target.Step());
}

std::string HaltReset(CommandContext& context, const Request&) {
  if (!context.state.connected) return ReplyStatus(context, false, "not connected");
  context.target.ResetAndHalt();
  return ReplyStatus(context, context.target.IsHalted());
}

std::string RunningReset(CommandContext& context, const Request&) {
  if (!context.state.connected) return ReplyStatus(context, false, "not connected");
  context.target.ResetAndRun();
  return ReplyStatus(context, true);
}

}  // namespace nvkit::sim::probe
