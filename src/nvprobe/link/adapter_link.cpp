/*
 * Implements the adapter link's send routine and its failure record. Each command goes through
 * SendOnly and ReadReply, usually wrapped by ExchangeClaimed, which holds the port's busy flag for
 * the exchange. A failed receive marks in leftover_ what may still arrive. The next SendOnly
 * drains that input first, so a stale reply is not read as the new command's. The last failure is
 * kept as one LinkFailure under a mutex and can be read from any thread.
 */
#include "link/adapter_link.h"

#include <fmt/format.h>

namespace nvkit::nvprobe {
namespace {

// Never sent to the adapter; it only names failures in the open step.
constexpr CommandInfo kOpenAdapter{0x0000, "open adapter", ReplyCheck::kData};

}  // namespace

std::string LinkFailure::Text() const {
  if (!Failed()) return {};
  // Open failures carry no command code in their text.
  if (step == LinkStep::kOpen) return fmt::format("{}: {}", command, detail);
  return fmt::format("{} (0x{:04X}): {}", command, code, detail);
}

bool AdapterLink::OpenAdapter() {
  BusyClaim claim(port_);
  if (!claim.Claimed()) {
    Fail(kOpenAdapter, LinkStep::kOpen, "busy flag not released by another exchange");
    return false;
  }
  // Input left over from earlier handles does not concern the newly opened adapter.
  leftover_ = Leftover::kNone;
  std::string why;  // the first product that was there but would not open says why
  for (uint16_t product : kAdapterProducts) {
    if (port_.Open(product)) return true;
    if (why.empty()) why = port_.OpenFailure();
  }
  // With the default identifiers the text reads "no adapter found (products 0x7601, 0x5700,
  // 0x5701)".
  Fail(kOpenAdapter, LinkStep::kOpen,
       why.empty() ? fmt::format("no adapter found (products 0x{:04X}, 0x{:04X}, 0x{:04X})",
                                 kAdapterProducts[0], kAdapterProducts[1], kAdapterProducts[2])
                   : why);
  return false;
}

void AdapterLink::CloseAdapter() {
  BusyClaim claim(port_);
  port_.Close();
}

void AdapterLink::Fail(const CommandInfo& command, LinkStep step, std::string detail) {
  std::lock_guard lock(failureMutex_);
  lastFailure_ = LinkFailure{command.name, command.code, step, std::move(detail)};
}

LinkFailure AdapterLink::LastFailure() const {
  std::lock_guard lock(failureMutex_);
  return lastFailure_;
}

void AdapterLink::ClearFailure() {
  std::lock_guard lock(failureMutex_);
  lastFailure_ = LinkFailure{};
}

uint32_t AdapterLink::Drain(uint32_t firstWaitMs) {
  Report scratch{};
  uint32_t dropped = 0;
  // Example: after a time-out, DrainLeftover waits up to kLateReplyWaitMs (1000 ms with the
  // default 2000 ms time-out) for the first report, then 50 ms for each further one. It stops at
  // an empty read, a time-out or the 32nd report.
  for (uint32_t wait = firstWaitMs; dropped < kDrainMaxReports; wait = kDrainQuietMs) {
    const uint32_t got = port_.ReportIn(scratch.data(), kReportSize, wait);
    if (got == 0 || got == kReportInTimedOut) break;
    ++dropped;
  }
  return dropped;
}

// A reply that came after its command gave up would otherwise be taken as the next command's.
void AdapterLink::DrainLeftover() {
  // The exchange resets the marker, so one failed receive leads to exactly one drain.
  switch (leftover_.exchange(Leftover::kNone)) {
    case Leftover::kNone:
      return;
    case Leftover::kInFlight:
      Drain(kDrainQuietMs);
      return;
    case Leftover::kLateReply:
      Drain(kLateReplyWaitMs);
      return;
  }
}

bool AdapterLink::SendOnly(const CommandInfo& command, const Report& request) {
  DrainLeftover();
  const uint32_t written = port_.ReportOut(request.data(), kReportSize);
  // A 64-byte report counts as 65 bytes written with its report ID; any other count fails.
  if (written != kReportOutAccepted) {
    Fail(command, LinkStep::kOutputReport,
         fmt::format("output report not accepted ({} of {} bytes)", written, kReportOutAccepted));
    return false;
  }
  return true;
}

bool AdapterLink::ReadReply(const CommandInfo& command, uint8_t* reply, uint32_t replyLength) {
  const uint32_t read = port_.ReportIn(reply, replyLength, kReplyTimeoutMs);
  // After a time-out the reply may still come, so the next send waits longer for it. After a short
  // or failed read, only input already arriving is drained.
  if (read == kReportInTimedOut) {
    leftover_ = Leftover::kLateReply;
    Fail(command, LinkStep::kReply, fmt::format("no reply within {} ms", kReplyTimeoutMs));
    return false;
  }
  if (read != replyLength) {
    leftover_ = Leftover::kInFlight;
    Fail(command, LinkStep::kReply,
         read == 0 ? std::string("the adapter did not deliver a reply (read failed)")
                   : fmt::format("reply of {} bytes expected, got {}", replyLength, read));
    return false;
  }
  // The status byte is checked only for commands that have one; data replies are accepted on their
  // length alone.
  if (command.check == ReplyCheck::kStatusByte && reply[0] != 1) {
    Fail(command, LinkStep::kReplyStatus, fmt::format("adapter status {}", reply[0]));
    return false;
  }
  return true;
}

bool AdapterLink::Exchange(const CommandInfo& command, const Report& request, uint8_t* reply,
                           uint32_t replyLength) {
  // The reply is read only when the request was accepted.
  return SendOnly(command, request) && ReadReply(command, reply, replyLength);
}

bool AdapterLink::ExchangeClaimed(const CommandInfo& command, const Report& request, uint8_t* reply,
                                  uint32_t replyLength) {
  BusyClaim claim(port_);
  if (!claim.Claimed()) {
    Fail(command, LinkStep::kBusyClaim,
         fmt::format("busy flag not released by another exchange within {} ms",
                     kBusyClaimTimeoutMs));
    return false;
  }
  return Exchange(command, request, reply, replyLength);
}

bool AdapterLink::Simple(const CommandInfo& command) {
  Report reply{};
  // A full report is read as the reply, and its status byte decides success.
  return ExchangeClaimed(command, CommandReport(command.code), reply.data(), kReportSize);
}

}  // namespace nvkit::nvprobe
