/*
 * Keeps a queue of sent requests whose replies are still unread, each marked routine or write,
 * plus one busy claim covering them all. StartRoutine and SendWrite claim the flag if it is not
 * yet held, send, and queue an entry. FinishRoutine and FinishWrite check the front entry's kind,
 * read its reply, pop it, and drop the claim once the queue is empty. Every failure goes through
 * Failed, which clears queue and claim and supplies the false the caller returns.
 */
#include "link/overlapped_exchanges.h"

#include <fmt/format.h>

#include "platform/timing.h"

namespace nvkit::nvprobe {
namespace {

constexpr CommandInfo kRoutine{0x000D, "RunCommand", ReplyCheck::kData};
constexpr CommandInfo kWrite{0x8006, "New_MemOpt_WriteMemData", ReplyCheck::kStatusByte};

}  // namespace

bool OverlappedExchanges::Claim(const CommandInfo& command) {
  // A held claim is reused, so a second request sent while the first is outstanding does not wait
  // on the flag this object already holds.
  if (claim_) return true;
  claim_ = std::make_unique<BusyClaim>(link_.Port());
  if (claim_->Claimed()) return true;
  // A claim that failed is dropped, so the next call tries again instead of seeing a stale object.
  claim_.reset();
  link_.Fail(
      command, LinkStep::kBusyClaim,
      fmt::format("busy flag not released by another exchange within {} ms", kBusyClaimTimeoutMs));
  return false;
}

bool OverlappedExchanges::Failed() {
  outstanding_.clear();
  claim_.reset();
  return false;
}

void OverlappedExchanges::ReleaseWhenIdle() {
  if (outstanding_.empty()) claim_.reset();
}

bool OverlappedExchanges::StartRoutine(const RoutineRegisters& registers, uint32_t timeoutMs) {
  if (!Claim(kRoutine)) return Failed();
  // Taken before sending, so the routine's time bound in ReadRunCommandReply counts from the
  // request.
  const uint64_t sent = platform::TickCount64();
  if (!SendRunCommand(link_, registers, timeoutMs)) return Failed();
  outstanding_.push_back({true, timeoutMs, sent});
  return true;
}

bool OverlappedExchanges::SendWrite(uint32_t address, const uint8_t* data, uint32_t count) {
  if (!Claim(kWrite)) return Failed();
  if (!SendNewMemOptWriteMemData(link_, address, data, count)) return Failed();
  // A write's entry is all defaults: routine false, with no time-out or tick, since its status
  // read needs neither.
  outstanding_.push_back({});
  return true;
}

bool OverlappedExchanges::NextIs(const CommandInfo& command, bool routine) {
  if (!outstanding_.empty() && outstanding_.front().routine == routine) return true;
  link_.Fail(command, LinkStep::kNotSent, "no such reply is outstanding next");
  return false;
}

bool OverlappedExchanges::FinishRoutine(uint32_t& r0) {
  if (!NextIs(kRoutine, true)) return Failed();
  // Copied because the entry is popped only after the reply has been read successfully.
  const Outstanding routine = outstanding_.front();
  if (!ReadRunCommandReply(link_, routine.timeoutMs, routine.sentTick, r0)) return Failed();
  outstanding_.pop_front();
  ReleaseWhenIdle();
  return true;
}

bool OverlappedExchanges::FinishWrite() {
  if (!NextIs(kWrite, false)) return Failed();
  if (!ReadNewMemOptWriteStatus(link_)) return Failed();
  outstanding_.pop_front();
  ReleaseWhenIdle();
  return true;
}

}  // namespace nvkit::nvprobe
