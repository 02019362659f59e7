// ReadRegValue, WriteRegValue and RunCommand.
#include <fmt/format.h>

#include <algorithm>

#include "link/commands.h"
#include "platform/timing.h"

namespace nvkit::nvprobe {
namespace {

constexpr CommandInfo kReadRegValue{0x0005, "ReadRegValue", ReplyCheck::kData};
constexpr CommandInfo kRunCommand{0x000D, "RunCommand", ReplyCheck::kData};
constexpr CommandInfo kWriteRegValue{0x8005, "WriteRegValue", ReplyCheck::kStatusByte};

constexpr uint32_t kMaxReadRegisters = kReportSize / 4;
constexpr uint32_t kMaxWriteRegisters = (kReportSize - 4) / 4;
constexpr uint32_t kRunningPollMs = 10;
constexpr std::size_t kRoutineTimeoutAt = 38;  // RunCommand request: the host's time-out
constexpr std::size_t kRoutineStateAt = 4;     // RunCommand reply: the routine state

// Waits in 10 ms steps while the target runs; false when it still runs after the bound.
bool WaitWhileRunning(AdapterLink& link) {
  for (uint32_t waited = 0; link.RunningWord() == 1; waited += kRunningPollMs) {
    if (waited >= kRunningWaitMs) return false;
    platform::SleepMs(kRunningPollMs);
  }
  return true;
}

// The reply carries no status byte, so an adapter that did not understand the request answers
// with its refusal, a report of zeros. That shape cannot be register values when the read covers
// PC (register 15) or xPSR (register 16): a halted Cortex-M core has neither 0 PC and SP nor an
// xPSR without the Thumb bit and 0 stack pointers.
bool LooksLikeRefusal(uint8_t first, uint8_t count, const Report& reply) {
  const bool coversPcOrXpsr = first <= kAdapterRegXpsr && first + count > 15;
  return coversPcOrXpsr &&
         std::all_of(reply.begin(), reply.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

bool ReadRegValue(AdapterLink& link, uint8_t first, uint8_t count, uint32_t* values) {
  if (count > kMaxReadRegisters) {
    link.Fail(kReadRegValue, LinkStep::kNotSent,
              fmt::format("{} registers asked, at most {}", count, kMaxReadRegisters));
    return false;
  }
  if (!WaitWhileRunning(link)) {
    link.Fail(kReadRegValue, LinkStep::kNotSent,
              fmt::format("the target still runs after {} ms", kRunningWaitMs));
    return false;
  }
  Report request = CommandReport(kReadRegValue.code);
  request[2] = first;
  request[3] = count;
  Report reply{};
  if (!link.ExchangeClaimed(kReadRegValue, request, reply.data(), kReportSize)) return false;
  if (LooksLikeRefusal(first, count, reply)) {
    link.Fail(kReadRegValue, LinkStep::kReplyContent,
              "a reply of zeros only: the adapter refused the request (a halted core never "
              "shows PC and xPSR both 0)");
    return false;
  }
  for (uint8_t i = 0; i < count; ++i) values[i] = GetU32(&reply[4u * i]);
  return true;
}

bool WriteRegValue(AdapterLink& link, uint8_t first, uint8_t count, const uint32_t* values) {
  if (count > kMaxWriteRegisters) {
    link.Fail(kWriteRegValue, LinkStep::kNotSent,
              fmt::format("{} registers given, at most {}", count, kMaxWriteRegisters));
    return false;
  }
  Report request = CommandReport(kWriteRegValue.code);
  request[2] = first;
  request[3] = count;
  for (uint8_t i = 0; i < count; ++i) PutU32(&request[4u + 4u * i], values[i]);
  Report reply{};
  return link.ExchangeClaimed(kWriteRegValue, request, reply.data(), kReportSize);
}

bool SendRunCommand(AdapterLink& link, const RoutineRegisters& registers, uint32_t timeoutMs) {
  const uint32_t words[] = {registers.r0, registers.r1, registers.r2, registers.r3,  registers.r9,
                            registers.sp, registers.lr, registers.pc, registers.xpsr};
  Report request = CommandReport(kRunCommand.code);
  for (std::size_t i = 0; i < std::size(words); ++i) PutU32(&request[2 + 4 * i], words[i]);
  PutU32(&request[kRoutineTimeoutAt], timeoutMs);
  return link.SendOnly(kRunCommand, request);
}

bool ReadRunCommandReply(AdapterLink& link, uint32_t timeoutMs, uint64_t sentTick, uint32_t& r0) {
  // The adapter ends the routine at the time-out; its last report may take one reply time-out.
  const uint64_t bound = uint64_t{timeoutMs} + kReplyTimeoutMs;
  Report reply{};
  for (;;) {
    if (!link.ReadReply(kRunCommand, reply.data(), kReportSize)) return false;
    // Firmware that knows no time-out leaves bytes 4-7 as they come: its reply is the end.
    const uint32_t state = timeoutMs == 0 ? kRoutineEnded : GetU32(&reply[kRoutineStateAt]);
    if (state != kRoutineStillRunning && state != kRoutineStoppedAtTimeout) break;
    if (state == kRoutineStoppedAtTimeout) {
      link.Fail(kRunCommand, LinkStep::kRoutineTimeout,
                fmt::format("the routine did not finish within {} ms; the adapter halted the core",
                            timeoutMs));
      return false;
    }
    if (platform::TickCount64() - sentTick > bound) {
      link.Fail(kRunCommand, LinkStep::kRoutineTimeout,
                fmt::format("the adapter still reports the routine running after {} ms", bound));
      return false;
    }
  }
  r0 = GetU32(reply.data());
  return true;
}

bool RunCommand(AdapterLink& link, const RoutineRegisters& registers, uint32_t timeoutMs) {
  BusyClaim claim(link.Port());
  if (!claim.Claimed()) {
    link.Fail(kRunCommand, LinkStep::kBusyClaim,
              fmt::format("busy flag not released by another exchange within {} ms",
                          kBusyClaimTimeoutMs));
    return false;
  }
  const uint64_t sent = platform::TickCount64();
  uint32_t r0 = 0;
  if (!SendRunCommand(link, registers, timeoutMs) ||
      !ReadRunCommandReply(link, timeoutMs, sent, r0)) {
    return false;
  }
  link.OrResultWord(r0);
  return true;
}

}  // namespace nvkit::nvprobe
