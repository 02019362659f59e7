// 0x000D RunCommand: bytes 2-37 hold R0, R1, R2, R3, R9, SP, LR, PC, xPSR. The core runs from PC
// until it halts on the breakpoint at LR; the reply carries R0 in bytes 0-3 and no status byte.
// Where LR's halfword is not a BKPT yet and memory there takes one, one is planted for the call.
// A routine that does not reach LR in time, or halts anywhere else, gets no reply: the host's
// read times out and it reports the call failed, never a stale or made-up R0.
#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

namespace {

constexpr size_t kCallValuesAt = 2;
constexpr uint16_t kBkptOpcode = 0xBE00;
constexpr uint16_t kBkptMask = 0xFF00;

uint16_t Halfword(std::span<const uint8_t, 2> bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Puts a BKPT at `address` unless one is there; restores the original on destruction.
class PlantedBreakpoint {
 public:
  PlantedBreakpoint(CortexMTarget& target, uint32_t address) : target_(target), address_(address) {
    if (!target_.ReadMemory(address_, original_) || (Halfword(original_) & kBkptMask) == kBkptOpcode)
      return;
    const std::array<uint8_t, 2> bkpt{static_cast<uint8_t>(kBkptOpcode), kBkptOpcode >> 8};
    std::array<uint8_t, 2> check{};
    planted_ = target_.WriteMemory(address_, bkpt) && target_.ReadMemory(address_, check) &&
               check == bkpt;
  }
  ~PlantedBreakpoint() {
    if (planted_) target_.WriteMemory(address_, original_);
  }
  PlantedBreakpoint(const PlantedBreakpoint&) = delete;
  PlantedBreakpoint& operator=(const PlantedBreakpoint&) = delete;

 private:
  CortexMTarget& target_;
  uint32_t address_;
  std::array<uint8_t, 2> original_{};
  bool planted_ = false;
};

RoutineCall DecodeCall(const Request& request) {
  RoutineCall call;
  uint32_t* const fields[] = {&call.r0, &call.r1, &call.r2, &call.r3, &call.r9,
                              &call.sp, &call.lr, &call.pc, &call.xpsr};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = request.U32(kCallValuesAt + i * 4);
  return call;
}

}  // namespace

std::string RunCommand(CommandContext& context, const Request& request) {
  const RoutineCall call = DecodeCall(request);
  const std::string decoded =
      fmt::format("R0=0x{:08X} R1=0x{:08X} R2=0x{:08X} R3=0x{:08X} R9=0x{:08X} SP=0x{:08X} "
                  "LR=0x{:08X} PC=0x{:08X} xPSR=0x{:08X} ",
                  call.r0, call.r1, call.r2, call.r3, call.r9, call.sp, call.lr, call.pc, call.xpsr);
  CortexMTarget& target = context.target;
  if (!context.state.connected) return decoded + NoReply("not connected");
  if (!target.IsHalted()) return decoded + NoReply("core running");

  const PlantedBreakpoint breakpoint(target, call.lr & ~uint32_t{1});
  const RoutineResult result = target.RunRoutine(call, context.config.runCommandLimit);
  switch (result.outcome) {
    case RoutineOutcome::kReturned: {
      std::array<uint8_t, kPayloadSize> reply{};
      PutU32(reply, 0, result.r0);
      context.reply.Send(reply);
      return decoded + fmt::format("-> R0=0x{:08X}", result.r0);
    }
    case RoutineOutcome::kHaltedElsewhere:
      return decoded + NoReply(fmt::format("core halted at 0x{:08X}, not at LR", result.pc));
    case RoutineOutcome::kTimedOut:
      return decoded + NoReply(fmt::format("routine still running after {} ms; core halted at "
                                           "0x{:08X}",
                                           context.config.runCommandLimit.count(), result.pc));
    case RoutineOutcome::kNotHalted:
      break;
  }
  return decoded + NoReply("core running");
}

}  // namespace nvkit::sim::probe
