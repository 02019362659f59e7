/*
 * Builds a handler's log text for its outcome. ReplyStatus also sends the status report; NoReply
 * sends nothing.
 */
#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

std::string ReplyStatus(CommandContext& context, bool ok, std::string_view detail) {
  context.reply.Status(ok);
  if (detail.empty()) return fmt::format("-> status {}", ok ? kStatusOk : kStatusFailed);
  return fmt::format("-> status {} ({})", ok ? kStatusOk : kStatusFailed, detail);
}

std::string NoReply(std::string_view reason) {
  return fmt::format("-> no reply ({})", reason);
}

}  // namespace nvkit::sim::probe
