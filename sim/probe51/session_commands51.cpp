// Connect, Disconnect and Reset.
#include <fmt/format.h>

#include <algorithm>

#include "sim/probe51/commands51.h"

namespace nvkit::sim::probe51 {

// Every status-only reply goes through here as one report. The log text is the detail, a space,
// then the status. Example: detail "refused" with status 0x81 logs "refused -> 0x81", and an empty
// detail logs "-> 0x81".
std::string ReplyStatus(Command51Context& context, const Request51& request, uint8_t status,
                        std::string_view detail) {
  context.Send(Reply51(request.Code(), status));
  return fmt::format("{}-> 0x{:02X}", detail.empty() ? "" : fmt::format("{} ", detail), status);
}

// The connect payload is the chip's option bytes; the model only shows them in the log.
std::string Connect(Command51Context& context, const Request51& request) {
  const std::span<const uint8_t> payload = request.Bytes(4, kReportSize - 4);
  // Trailing zeros are trimmed by searching backward for the last nonzero byte of the 60-byte
  // payload. Example: 12 34 followed by zeros gives length 2. An all-zero payload gives 0 and logs
  // as no payload.
  const auto end = std::find_if(payload.rbegin(), payload.rend(), [](uint8_t b) { return b; });
  const size_t length = static_cast<size_t>(payload.rend() - end);
  // Connecting halts the core before the session is marked connected.
  context.target.Halt();
  context.state.connected = true;
  return ReplyStatus(context, request, kStatusOk,
                     length == 0
                         ? "no payload"
                         : fmt::format("payload {:02X}", fmt::join(payload.first(length), " ")));
}

std::string Disconnect(Command51Context& context, const Request51& request) {
  context.state.connected = false;
  return ReplyStatus(context, request, kStatusOk);
}

std::string Reset(Command51Context& context, const Request51& request) {
  // With failReset, the reply is the reset-failure status and the core is left exactly as it was.
  if (context.config.failReset) return ReplyStatus(context, request, kStatusResetFailed, "refused");
  context.target.Reset();
  return ReplyStatus(context, request, kStatusOk, "halted at 0x0000");
}

}  // namespace nvkit::sim::probe51
