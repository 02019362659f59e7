// Memory transfer commands (read 0x0006, write 0x8006) by phase. The caller holds the busy flag
// for the whole transfer so that status polls cannot interleave with it.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "link/commands.h"

namespace nvkit::nvprobe {
namespace {

// The phase goes into report byte 2 through PhaseReport. Phases 0 to 2 are the three-step transfer
// (start address, data, end), each in its own exchange. Phase 3 is the combined command, which
// carries the address with each block.
constexpr uint8_t kPhaseStartAddress = 0;
constexpr uint8_t kPhaseData = 1;
constexpr uint8_t kPhaseEnd = 2;
constexpr uint8_t kPhaseCombined = 3;

// Read and write use the same phase names and differ only in code. Each entry's ReplyCheck is
// passed to AdapterLink along with the report, so the link knows how to judge that command's
// reply.
constexpr CommandInfo kStartRead{0x0006, "MemOpt_TransStartAddr", ReplyCheck::kStatusByte};
constexpr CommandInfo kStartWrite{0x8006, "MemOpt_TransStartAddr", ReplyCheck::kStatusByte};
constexpr CommandInfo kEndRead{0x0006, "MemOpt_TransEndCmd", ReplyCheck::kStatusByte};
constexpr CommandInfo kEndWrite{0x8006, "MemOpt_TransEndCmd", ReplyCheck::kStatusByte};
constexpr CommandInfo kReadData{0x0006, "MemOpt_ReadMemData", ReplyCheck::kData};
constexpr CommandInfo kWriteData{0x8006, "MemOpt_WriteMemData", ReplyCheck::kStatusByte};
constexpr CommandInfo kNewRead{0x0006, "New_MemOpt_ReadMemData", ReplyCheck::kData};
constexpr CommandInfo kNewWrite{0x8006, "New_MemOpt_WriteMemData", ReplyCheck::kStatusByte};

// CommandReport leaves bytes 0-1 holding the code and the rest zero. The phase then takes byte 2,
// so per-command fields start at byte 3.
Report PhaseReport(const CommandInfo& command, uint8_t phase) {
  Report report = CommandReport(command.code);
  report[2] = phase;
  return report;
}

// Counts partial words as whole: 5 bytes give 2 words, 8 give 2, and 0 gives 0.
uint32_t WordsRoundedUp(uint32_t bytes) {
  return (bytes + 3) / 4;
}

// Copies the part of a transfer stream [streamPos, streamPos + length) that lies behind `skip`.
void CopyBehindSkip(const uint8_t* chunk, uint32_t streamPos, uint32_t length, uint32_t skip,
                    uint8_t* out) {
  // Example: with skip 6, a chunk at streamPos 0 of length 10 copies chunk[6..10) to out[0..4).
  // The next chunk, at streamPos 10, starts at out[4]. A chunk lying wholly before skip has from
  // >= end and copies nothing.
  const uint32_t from = std::max(streamPos, skip);
  const uint32_t end = streamPos + length;
  if (from < end) std::copy(chunk + (from - streamPos), chunk + length, out + (from - skip));
}

}  // namespace

// The address goes little-endian into bytes 3-6. The reply buffer is discarded; only Exchange's
// status-byte check decides the result.
bool MemOptTransStartAddr(AdapterLink& link, TransferDirection direction, uint32_t address) {
  const CommandInfo& command = direction == TransferDirection::kRead ? kStartRead : kStartWrite;
  Report request = PhaseReport(command, kPhaseStartAddress);
  PutU32(&request[3], address);
  Report reply{};
  return link.Exchange(command, request, reply.data(), kReportSize);
}

// The end phase carries no field besides the code and the phase.
bool MemOptTransEndCmd(AdapterLink& link, TransferDirection direction) {
  const CommandInfo& command = direction == TransferDirection::kRead ? kEndRead : kEndWrite;
  Report reply{};
  return link.Exchange(command, PhaseReport(command, kPhaseEnd), reply.data(), kReportSize);
}

// No address is sent here, since data phases carry only a word count. The first `skip` bytes of
// the stream are dropped, so `out` receives count - skip bytes. A partial last word is read in
// full, but only `length` bytes are copied.
bool MemOptReadMemData(AdapterLink& link, uint8_t* out, uint32_t count, uint32_t skip) {
  for (uint32_t pos = 0; pos < count; pos += kThreeStepReadChunk) {
    const uint32_t length = std::min(kThreeStepReadChunk, count - pos);
    Report request = PhaseReport(kReadData, kPhaseData);
    request[3] = static_cast<uint8_t>(WordsRoundedUp(length));
    Report reply{};
    if (!link.Exchange(kReadData, request, reply.data(), kReportSize)) return false;
    CopyBehindSkip(reply.data(), pos, length, skip, out);
  }
  return true;
}

bool MemOptWriteMemData(AdapterLink& link, const uint8_t* data, uint32_t count) {
  for (uint32_t pos = 0; pos < count; pos += kThreeStepWriteChunk) {
    const uint32_t length = std::min(kThreeStepWriteChunk, count - pos);
    Report request = PhaseReport(kWriteData, kPhaseData);
    request[3] = static_cast<uint8_t>(length / 4);
    // Data follows code, phase and word count, starting at byte 4.
    std::copy(data + pos, data + pos + length, &request[4]);
    Report reply{};
    if (!link.Exchange(kWriteData, request, reply.data(), kReportSize)) return false;
  }
  return true;
}

// Each chunk names its own address, so no start or end phase is needed. The reply holds `length`
// data bytes followed by one status byte, which is why the buffer is one byte longer than a chunk.
bool NewMemOptReadMemData(AdapterLink& link, uint32_t address, uint8_t* out, uint32_t count,
                          uint32_t skip) {
  std::vector<uint8_t> reply(kCombinedReadChunk + 1);
  for (uint32_t pos = 0; pos < count; pos += kCombinedReadChunk) {
    const uint32_t length = std::min(kCombinedReadChunk, count - pos);
    Report request = PhaseReport(kNewRead, kPhaseCombined);
    PutU32(&request[3], address + pos);
    request[7] = static_cast<uint8_t>(WordsRoundedUp(length));
    // Byte 8 says how many bytes of the last word are padding. Example: length 10 gives 3 words
    // and padding 2, so the exchange expects 11 bytes with the status at reply[10].
    request[8] = static_cast<uint8_t>(length % 4 == 0 ? 0 : 4 - length % 4);
    if (!link.Exchange(kNewRead, request, reply.data(), length + 1)) return false;
    // Status 1 is taken as success. Anything else is recorded as a reply-status failure and ends
    // the read.
    if (reply[length] != 1) {
      link.Fail(kNewRead, LinkStep::kReplyStatus,
                fmt::format("adapter status {} after {} data bytes", reply[length], length));
      return false;
    }
    CopyBehindSkip(reply.data(), pos, length, skip, out);
  }
  return true;
}

// Sends without reading the reply, so OverlappedExchanges can read the status later through
// ReadNewMemOptWriteStatus. The first report carries the address in bytes 3-6, the word count in
// byte 7, and up to kCombinedWriteFirst data bytes from byte 8.
bool SendNewMemOptWriteMemData(AdapterLink& link, uint32_t address, const uint8_t* data,
                               uint32_t count) {
  Report first = PhaseReport(kNewWrite, kPhaseCombined);
  PutU32(&first[3], address);
  first[7] = static_cast<uint8_t>(count / 4);
  const uint32_t head = std::min(kCombinedWriteFirst, count);
  std::copy(data, data + head, &first[8]);
  if (!link.SendOnly(kNewWrite, first)) return false;
  // Continuation reports have no header, only raw data. Example: count = kCombinedWriteFirst + 70
  // sends 64 bytes, then 6 bytes zero-padded to a full report.
  for (uint32_t pos = head; pos < count; pos += kReportSize) {
    Report continuation{};
    const uint32_t length = std::min(kReportSize, count - pos);
    std::copy(data + pos, data + pos + length, continuation.begin());
    if (!link.SendOnly(kNewWrite, continuation)) return false;
  }
  return true;
}

// Must come after SendNewMemOptWriteMemData. It reads one reply, which is checked as a status byte
// by kNewWrite's ReplyCheck.
bool ReadNewMemOptWriteStatus(AdapterLink& link) {
  Report reply{};
  return link.ReadReply(kNewWrite, reply.data(), kReportSize);
}

bool NewMemOptWriteMemData(AdapterLink& link, uint32_t address, const uint8_t* data,
                           uint32_t count) {
  // The && skips the status read when sending failed, so no reply is awaited for an unsent write.
  return SendNewMemOptWriteMemData(link, address, data, count) && ReadNewMemOptWriteStatus(link);
}

// Matches the number of reports SendNewMemOptWriteMemData sends. Example: count =
// kCombinedWriteFirst + 65 gives 1 + 2 = 3 reports; counts up to kCombinedWriteFirst, including 0,
// give 1.
uint32_t CombinedWriteReports(uint32_t count) {
  if (count <= kCombinedWriteFirst) return 1;
  return 1 + (count - kCombinedWriteFirst + kReportSize - 1) / kReportSize;
}

}  // namespace nvkit::nvprobe
