// 0x8006 memory write transfer: three-step (phases 0, 1, 2) with a reply per report, or combined
// (phase 3): a header report with up to 56 data bytes, then 64-byte continuation reports back to
// back, and one reply after the last.
#include <fmt/format.h>

#include <algorithm>

#include "sim/probe/commands.h"
#include "sim/probe/step_transfer.h"

namespace nvkit::sim::probe {

namespace {

constexpr unsigned kMaxStepWords = (kPayloadSize - 4) / 4;
constexpr size_t kStepDataAt = 4;
constexpr size_t kCombinedDataAt = 8;
constexpr size_t kCombinedFirstBytes = kPayloadSize - kCombinedDataAt;  // 56
// Byte 7 holds the low 8 bits of the word count; transfers stop at 1,024 bytes, so 0 is 256.
constexpr uint32_t kWordsWhenZero = 256;

// Phase 1, `MemOpt_WriteMemData`: byte 3 words, data from byte 4; status for every report.
std::string WriteStepData(CommandContext& context, const Request& request) {
  StepTransfer& transfer = context.state.write;
  const uint8_t words = request.U8(3);
  const std::string decoded =
      fmt::format("MemOpt_WriteMemData address=0x{:08X} words={} ", transfer.address, words);
  if (!transfer.active) return decoded + ReplyStatus(context, false, "no transfer started");
  if (transfer.fault) return decoded + ReplyStatus(context, false, "an earlier data phase failed");
  if (words > kMaxStepWords) {
    transfer.fault = true;
    return decoded + ReplyStatus(context, false, "too many words");
  }
  if (!context.target.WriteMemory(transfer.address, request.Bytes(kStepDataAt, words * 4u))) {
    transfer.fault = true;
    return decoded + ReplyStatus(context, false, "bus fault");
  }
  transfer.address += words * 4u;
  return decoded + ReplyStatus(context, true);
}

std::string FinishCombinedWrite(CommandContext& context, const PendingWrite& write) {
  const std::string decoded = fmt::format("New_MemOpt_WriteMemData address=0x{:08X} bytes={} ",
                                          write.address, write.totalBytes);
  if (!context.state.connected) return decoded + ReplyStatus(context, false, "not connected");
  if (!context.target.WriteMemory(write.address, write.data))
    return decoded + ReplyStatus(context, false, "bus fault");
  return decoded + ReplyStatus(context, true);
}

// Phase 3 header: bytes 3-6 address, 7 word count (low 8 bits), data from byte 8.
std::string StartCombinedWrite(CommandContext& context, const Request& request) {
  const uint8_t countByte = request.U8(7);
  PendingWrite write;
  write.address = WordAligned(request.U32(3));
  write.totalBytes = (countByte == 0 ? kWordsWhenZero : countByte) * 4u;
  const size_t first = std::min<size_t>(kCombinedFirstBytes, write.totalBytes);
  const auto bytes = request.Bytes(kCombinedDataAt, first);
  write.data.assign(bytes.begin(), bytes.end());
  write.lastReport = std::chrono::steady_clock::now();
  if (write.data.size() == write.totalBytes) return FinishCombinedWrite(context, write);
  context.state.pendingWrite = std::move(write);
  return {};  // logged when the last continuation report has come
}

}  // namespace

std::string ContinueCombinedWrite(CommandContext& context, std::span<const uint8_t> data) {
  PendingWrite& write = *context.state.pendingWrite;
  const size_t take =
      std::min<size_t>({kPayloadSize, data.size(), write.totalBytes - write.data.size()});
  write.data.insert(write.data.end(), data.begin(),
                    data.begin() + static_cast<std::ptrdiff_t>(take));
  write.lastReport = std::chrono::steady_clock::now();
  if (write.data.size() < write.totalBytes) return {};
  PendingWrite done = std::move(write);
  context.state.pendingWrite.reset();
  return FinishCombinedWrite(context, done);
}

std::string MemoryWrite(CommandContext& context, const Request& request) {
  return RunTransferPhase(context, request, context.state.write, WriteStepData, StartCombinedWrite);
}

}  // namespace nvkit::sim::probe
