// The adapter's link to the target: 0x8003 connect, 0x8004 disconnect, 0x800F set SWD clock.
// Target commands other than identify and the status query need a connection.
#include <fmt/format.h>

#include "sim/cortexm/debug_registers.h"
#include "sim/probe/commands.h"
#include "sim/probe/target_words.h"

namespace nvkit::sim::probe {

namespace {
// 0 = 4 MHz, 1 = 1 MHz, 2 = 500 kHz, 3 = 100 kHz, 4 = 50 kHz, 5 = 15 kHz.
constexpr uint32_t kClockHz[] = {4'000'000, 1'000'000, 500'000, 100'000, 50'000, 15'000};
constexpr uint8_t kClockCodes = std::size(kClockHz);
}  // namespace

// Also turns on the DWT (DEMCR.DWTENA), as a debugger does before it uses watchpoints.
std::string Connect(CommandContext& context, const Request&) {
  uint32_t demcr = 0;
  const bool ok = ReadWord(context.target, armv6m::kDemcr, demcr) &&
                  WriteWord(context.target, armv6m::kDemcr, demcr | armv6m::demcr::kDwtEna);
  context.state.connected = ok;
  return ReplyStatus(context, ok, ok ? "" : "DEMCR not reachable");
}

// The target keeps running or stays halted, as it was.
std::string Disconnect(CommandContext& context, const Request&) {
  context.state.connected = false;
  context.state.read = {};
  context.state.write = {};
  return ReplyStatus(context, true);
}

std::string SetSwdClock(CommandContext& context, const Request& request) {
  const uint8_t code = request.U8(2);
  if (code >= kClockCodes)
    return fmt::format("code {} ", code) + ReplyStatus(context, false, "unknown clock code");
  context.state.swdClockCode = code;
  return fmt::format("code {} ({} Hz) ", code, kClockHz[code]) + ReplyStatus(context, true);
}

}  // namespace nvkit::sim::probe
