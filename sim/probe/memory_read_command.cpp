// 0x0006 memory read transfer: three-step (phases 0, 1, 2) or combined (phase 3).
#include <fmt/format.h>

#include <vector>

#include "sim/probe/commands.h"
#include "sim/probe/step_transfer.h"

namespace nvkit::sim::probe {

namespace {

constexpr unsigned kMaxStepWords = kPayloadSize / 4;

// Phase 1, `MemOpt_ReadMemData`: byte 3 words; 64 data bytes back, no status byte. A failure
// answers zeros and leaves the sticky fault for the end phase; data phases after it answer zeros.
std::string ReadStepData(CommandContext& context, const Request& request) {
  StepTransfer& transfer = context.state.read;
  const uint8_t words = request.U8(3);
  std::string decoded =
      fmt::format("MemOpt_ReadMemData address=0x{:08X} words={} ", transfer.address, words);
  std::array<uint8_t, kPayloadSize> reply{};
  if (!transfer.active || transfer.fault || words > kMaxStepWords ||
      !context.target.ReadMemory(transfer.address,
                                 std::span<uint8_t>(reply).first(size_t{words} * 4))) {
    transfer.fault = true;
    reply.fill(0);
    context.reply.Send(reply);
    return decoded + (transfer.active ? "-> zeros (fault kept for the end phase)"
                                      : "-> zeros (no transfer started)");
  }
  transfer.address += words * 4u;
  context.reply.Send(reply);
  return decoded + "-> 64 bytes";
}

// Phase 3, `New_MemOpt_ReadMemData`: bytes 3-6 address, 7 words, 8 pad bytes in the last word.
// The reply is the data bytes and one status byte, over as many reports as that takes.
std::string ReadCombined(CommandContext& context, const Request& request) {
  const uint32_t address = request.U32(3);
  const uint8_t words = request.U8(7);
  const uint8_t pad = request.U8(8);
  const std::string decoded =
      fmt::format("New_MemOpt_ReadMemData address=0x{:08X} words={} pad={} ", address, words, pad);
  const size_t wordBytes = size_t{words} * 4;
  const bool padValid = pad <= 3 && pad <= wordBytes;
  const size_t dataBytes = padValid ? wordBytes - pad : wordBytes;
  std::vector<uint8_t> reply(wordBytes + 1, 0);
  const bool ok =
      padValid && context.state.connected &&
      context.target.ReadMemory(WordAligned(address), std::span<uint8_t>(reply).first(wordBytes));
  if (!ok) std::fill(reply.begin(), reply.end(), 0);
  reply.resize(dataBytes + 1);
  reply[dataBytes] = ok ? kStatusOk : kStatusFailed;
  context.reply.Send(reply);
  const char* why = !padValid                  ? " (bad pad count)"
                    : !context.state.connected ? " (not connected)"
                    : !ok                      ? " (bus fault)"
                                               : "";
  return decoded + fmt::format("-> {} data bytes, status {}{}", dataBytes, reply[dataBytes], why);
}

}  // namespace

std::string MemoryRead(CommandContext& context, const Request& request) {
  return RunTransferPhase(context, request, context.state.read, ReadStepData, ReadCombined);
}

}  // namespace nvkit::sim::probe
