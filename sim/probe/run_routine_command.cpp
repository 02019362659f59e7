// 0x000D RunCommand: bytes 2-37 hold R0, R1, R2, R3, R9, SP, LR, PC, xPSR. The core runs from PC
// until it halts on the breakpoint at LR; the reply carries R0 in bytes 0-3 and no status byte.
// Where LR's halfword is not a BKPT yet and memory there takes one, one is planted for the call.
// Bytes 38-41 hold the host's time-out in ms. When it is given, the routine may run that long:
// a report with state 1 ("still running") in bytes 4-7 goes out every runningReportInterval, and
// a routine still running at the time-out is halted and answered with state 2. Without it the
// probe's own limit holds and a routine that does not reach LR in time, or halts anywhere else,
// gets no reply: the host's read times out and it reports the call failed, never a stale or
// made-up R0.
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <thread>

#include "sim/cortexm/debug_registers.h"
#include "sim/probe/commands.h"
#include "sim/probe/target_words.h"

namespace nvkit::sim::probe {

namespace {

constexpr size_t kCallValuesAt = 2;
constexpr size_t kTimeoutAt = 38;
constexpr size_t kStateAt = 4;
constexpr uint32_t kStillRunning = 1;
constexpr uint32_t kStoppedAtTimeout = 2;
constexpr uint16_t kBkptOpcode = 0xBE00;
constexpr uint16_t kBkptMask = 0xFF00;

uint16_t Halfword(std::span<const uint8_t, 2> bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Puts a BKPT at `address` unless one is there; restores the original on destruction.
class PlantedBreakpoint {
 public:
  PlantedBreakpoint(CortexMTarget& target, uint32_t address) : target_(target), address_(address) {
    if (!target_.ReadMemory(address_, original_) ||
        (Halfword(original_) & kBkptMask) == kBkptOpcode)
      return;
    const std::array<uint8_t, 2> bkpt{static_cast<uint8_t>(kBkptOpcode), kBkptOpcode >> 8};
    std::array<uint8_t, 2> check{};
    planted_ =
        target_.WriteMemory(address_, bkpt) && target_.ReadMemory(address_, check) && check == bkpt;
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

constexpr uint32_t kCallRegisters[] = {0, 1, 2, 3, 9, kRegSP, kRegLR, kRegXPSR, kRegPC};
constexpr size_t kRequestOrder[] = {0, 1, 2, 3, 4, 5, 6, 8, 7};  // PC is written last

bool SetCallRegisters(CortexMTarget& target, const Request& request) {
  for (size_t i = 0; i < std::size(kCallRegisters); ++i)
    if (!target.WriteCoreRegister(kCallRegisters[i],
                                  request.U32(kCallValuesAt + kRequestOrder[i] * 4)))
      return false;
  return true;
}

void SendState(CommandContext& context, uint32_t state) {
  std::array<uint8_t, kPayloadSize> reply{};
  PutU32(reply, kStateAt, state);
  context.reply.Send(reply);
}

// After the halt: R0 to the host when the core stopped on the breakpoint at LR, else nothing.
std::string FinishRoutine(CommandContext& context, uint32_t returnAddress) {
  CortexMTarget& target = context.target;
  uint32_t pc = 0, r0 = 0, dfsr = 0;
  if (!target.ReadCoreRegister(kRegPC, pc) || !target.ReadCoreRegister(kRegR0, r0) ||
      !ReadWord(target, armv6m::kDfsr, dfsr))
    return NoReply("core state unreadable after the call");
  if (pc != returnAddress || (dfsr & armv6m::dfsr::kBkpt) == 0)
    return NoReply(fmt::format("core halted at 0x{:08X} (DFSR 0x{:02X}), not on the "
                               "breakpoint at LR",
                               pc, dfsr));
  std::array<uint8_t, kPayloadSize> reply{};
  PutU32(reply, 0, r0);
  context.reply.Send(reply);
  return fmt::format("-> R0=0x{:08X}", r0);
}

// Waits for the halt up to the host's time-out, telling the host meanwhile that the routine
// still runs; false when the time-out passed.
bool WaitReportingProgress(CommandContext& context, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return context.target.IsHalted();
    if (context.target.WaitForHalt(std::min(left, context.config.runningReportInterval))) {
      return true;
    }
    if (Clock::now() < deadline) SendState(context, kStillRunning);
  }
}

}  // namespace

std::string RunCommand(CommandContext& context, const Request& request) {
  const uint32_t lr = request.U32(kCallValuesAt + 6 * 4);
  const uint32_t returnAddress = lr & ~uint32_t{1};
  const std::string decoded = fmt::format(
      "R0=0x{:08X} R1=0x{:08X} R2=0x{:08X} R3=0x{:08X} R9=0x{:08X} SP=0x{:08X} LR=0x{:08X} "
      "PC=0x{:08X} xPSR=0x{:08X} timeout={} ms ",
      request.U32(2), request.U32(6), request.U32(10), request.U32(14), request.U32(18),
      request.U32(22), lr, request.U32(30), request.U32(34), request.U32(kTimeoutAt));
  CortexMTarget& target = context.target;
  if (!context.state.connected) return decoded + NoReply("not connected");
  if (!target.IsHalted()) return decoded + NoReply("core running");
  if (!SetCallRegisters(target, request) || !WriteWord(target, armv6m::kDfsr, armv6m::dfsr::kAll))
    return decoded + NoReply("call registers not set");

  auto breakpoint = std::make_unique<PlantedBreakpoint>(target, returnAddress);
  if (!target.Resume()) return decoded + NoReply("core did not start");
  const std::chrono::milliseconds hostTimeout{request.U32(kTimeoutAt)};
  if (hostTimeout.count() == 0) {
    const auto limit = context.config.runCommandLimit;
    // Woken by the halt itself rather than by polling: the reply leaves as soon as LR is reached.
    if (!target.WaitForHalt(limit)) {
      target.Halt();
      target.WaitForHalt(limit);
      return decoded +
             NoReply(fmt::format("routine still running after {} ms; core halted", limit.count()));
    }
    return decoded + FinishRoutine(context, returnAddress);
  }
  // The bus delivers this device's reports only between its handler calls, so the wait runs on
  // a thread of its own; the next command waits for it (the adapter is busy meanwhile), except
  // a block write the firmware takes beside the routine.
  context.state.routineWatch =
      std::thread([context, returnAddress, hostTimeout, planted = std::move(breakpoint)]() mutable {
        if (!WaitReportingProgress(context, hostTimeout)) {
          context.target.Halt();
          context.target.WaitForHalt(context.config.runCommandLimit);
          SendState(context, kStoppedAtTimeout);
          return;
        }
        FinishRoutine(context, returnAddress);
      });
  return decoded + fmt::format("running, up to {} ms", hostTimeout.count());
}

}  // namespace nvkit::sim::probe
