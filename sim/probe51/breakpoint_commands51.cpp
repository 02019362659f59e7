// Set and Remove breakpoint. A refused Set carries the chip's breakpoint limit in byte 4.
#include <fmt/format.h>

#include "sim/probe51/commands51.h"

namespace nvkit::sim::probe51 {

std::string SetBreakpoint(Command51Context& context, const Request51& request) {
  const uint16_t address = request.BigEndian16(4);
  // Only kDone counts as success; every other result is answered as a refusal.
  if (context.target.SetBreakpoint(address) == mcs51::BreakpointResult::kDone)
    return ReplyStatus(context, request, kStatusOk, fmt::format("0x{:04X}", address));
  // The refusal echoes the command code with the failed status. It puts the configured breakpoint
  // limit in byte 4.
  Reply51 refusal(request.Code(), kStatusFailed);
  refusal[4] = static_cast<uint8_t>(context.target.Config().breakpointLimit);
  context.Send(refusal);
  return fmt::format("0x{:04X} refused: all {} breakpoints in use", address,
                     context.target.Config().breakpointLimit);
}

std::string RemoveBreakpoint(Command51Context& context, const Request51& request) {
  const uint16_t address = request.BigEndian16(4);
  // The target's outcome is not checked, so Remove is always answered with OK, even for an address
  // that had no breakpoint.
  context.target.RemoveBreakpoint(address);
  return ReplyStatus(context, request, kStatusOk, fmt::format("0x{:04X}", address));
}

}  // namespace nvkit::sim::probe51
