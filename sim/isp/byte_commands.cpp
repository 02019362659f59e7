// The 8-byte command set of the 8-bit chip types.
#include <fmt/format.h>

#include <algorithm>

#include "sim/isp/commands.h"

namespace nvkit::sim::isp {

namespace {

constexpr uint32_t kMainEraseSteps = 100;  // the host waits this many erase steps
constexpr uint32_t kPageEraseSteps = 5;
constexpr uint8_t kMainArea = 0;
constexpr uint8_t kOptionArea = 1;

// Takes the first status.size() bytes of `bytes`, which must hold at least that many.
Status AsStatus(std::span<const uint8_t> bytes) {
  Status status{};
  std::copy_n(bytes.begin(), status.size(), status.begin());
  return status;
}

// The option commands may change the code options only while the security bits allow it: all
// of them set, or on the types with an option page any of them.
bool CodeOptionsWritable(const CommandContext& context) {
  // Example: mask 0x42 and security byte 0x02 give bits 0x02, so a type with an option page may
  // write and one without may not.
  const uint16_t mask = context.identity.variant->securityMask;
  const uint8_t bits = context.memory.SecurityByte() & mask;
  return HasOptionPage(context.identity.type) ? bits != 0 : bits == mask;
}

uint32_t EraseStepMs(const CommandContext& context) {
  // Each erase busy time below is this per-step wait times a step count.
  return context.identity.timing->eraseStepWait;
}

}  // namespace

std::string Refuse(CommandContext& context, const Request& request, std::string_view why) {
  // Each refusal still answers the request with kRefused; the returned text gives the reason.
  context.Answer(request, kRefused);
  return fmt::format("refused: {}", why);
}

std::string GetFirmwareVersion(CommandContext& context, const Request& request) {
  context.Answer(request, context.identity.version);
  const auto& v = context.identity.version;
  return fmt::format("{:02X} {:02X} {:02X} {:02X}", v[0], v[1], v[2], v[3]);
}

std::string CompareIspPassword(CommandContext& context, const Request& request) {
  // The password follows the 4-byte header; each compare replaces the earlier result, so a wrong
  // password withdraws an acceptance.
  const Status given = AsStatus(request.Data().subspan(4));
  context.state.passwordAccepted = given == context.config.password;
  context.Answer(request, context.state.passwordAccepted ? kAcknowledge : kRefused);
  return context.state.passwordAccepted ? "accepted" : "wrong password";
}

std::string SetEncryptionAlgorithm(CommandContext& context, const Request& request) {
  // Any algorithm byte is stored and acknowledged without a check.
  context.state.encryptionAlgorithm = request.Byte(4);
  context.Answer(request, kAcknowledge);
  return fmt::format("algorithm {}", request.Byte(4));
}

// Word address 0 erases the main area; another address erases option pages there.
std::string EnableErase(CommandContext& context, const Request& request) {
  if (!context.state.passwordAccepted) return Refuse(context, request, "no password");
  const uint16_t start = request.U16(4);
  const uint8_t count = request.Byte(6);
  // Main erase needs only the password, not the code-option check; the count is logged but not
  // used.
  if (start == 0) {
    context.memory.EraseMain();
    context.Answer(request, kAcknowledge);
    context.StartBusy(EraseStepMs(context) * kMainEraseSteps);
    return fmt::format("main area, count {}", count);
  }
  if (!CodeOptionsWritable(context)) return Refuse(context, request, "code options locked");
  if (!context.memory.ErasePages(start, count))
    return Refuse(context, request, fmt::format("pages 0x{:X}+{} outside memory", start, count));
  context.Answer(request, kAcknowledge);
  // For example a step wait of 10 and 3 pages give 10 × 5 × 3 = 150.
  context.StartBusy(EraseStepMs(context) * kPageEraseSteps * count);
  return fmt::format("{} page(s) at word 0x{:X}", count, start);
}

std::string EnableProgram(CommandContext& context, const Request& request) {
  if (!context.state.passwordAccepted) return Refuse(context, request, "no password");
  const uint16_t start = request.U16(4);
  const uint16_t blocks = request.U16(6);
  if (blocks == 0) return Refuse(context, request, "no blocks");
  // The start comes as a word address and is doubled into the byte address ProgramBlock writes, so
  // word 0x100 becomes byte 0x200.
  context.StartTransfer(request, 2u * start, blocks);
  return fmt::format("{} block(s) from word 0x{:X}", blocks, start);
}

std::string GetCheckSum(CommandContext& context, const Request& request) {
  const uint8_t area = request.Sub();
  // The start word address is doubled into bytes, as in EnableProgram.
  const uint32_t from = 2u * request.U16(4);
  uint16_t sum = 0;
  if (area == kMainArea) {
    sum = context.memory.ByteSum(from, context.memory.MainEnd());
  } else if (area == kOptionArea) {
    sum = context.memory.ByteSum(from, from + kOptionPageBytes);
  } else {
    return Refuse(context, request, fmt::format("no area {}", area));
  }
  // Two fixed bytes, then the sum low byte first: sum 0x1234 gives FA FA 34 12.
  context.Answer(request, {0xFA, 0xFA, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)});
  return fmt::format("area {} from byte 0x{:X}: 0x{:04X}", area, from, sum);
}

std::string ReturnUserMode(CommandContext& context, const Request& request) {
  context.Answer(request, kAcknowledge);
  // Leaving boot mode also drops the password and ISP entry, so a new session must enter and
  // compare again.
  context.state.bootMode = false;
  context.state.passwordAccepted = false;
  context.state.ispEntered = false;
  return "user firmware runs";
}

// Sub-command n writes option word n directly; the firmware erases and rewrites the option
// bytes itself.
std::string SetCodeOption(CommandContext& context, const Request& request) {
  if (!context.state.passwordAccepted) return Refuse(context, request, "no password");
  if (!CodeOptionsWritable(context)) return Refuse(context, request, "code options locked");
  std::span<uint8_t> window = context.memory.OptionWindow();
  const std::size_t at = 4u * request.Sub();
  // Sub-command n uses bytes 4n to 4n+3 of the window: sub 2 needs a window of at least 12 bytes.
  if (at + 4 > window.size()) return Refuse(context, request, "no such option word");
  // With wornOptionWord set the write is acknowledged but not stored, so GetCodeOption keeps
  // returning the old bytes.
  if (!context.config.wornOptionWord)
    std::copy_n(request.Data().begin() + 4, 4, window.begin() + static_cast<std::ptrdiff_t>(at));
  context.Answer(request, kAcknowledge);
  return fmt::format("word {} = 0x{:08X}", request.Sub(), request.U32(4));
}

std::string GetCodeOption(CommandContext& context, const Request& request) {
  const std::span<uint8_t> window = context.memory.OptionWindow();
  const std::size_t at = 4u * request.Sub();
  if (at + 4 > window.size()) return Refuse(context, request, "no such option word");
  // No password or security check guards reading the option words.
  context.Answer(request, AsStatus(window.subspan(at)));
  return fmt::format("word {}", request.Sub());
}

std::string EnterIspMode(CommandContext& context, const Request& request) {
  // Sets only ispEntered; erase and program still need the password.
  context.state.ispEntered = true;
  context.Answer(request, kAcknowledge);
  return "entered";
}

// The reply stays that of the command being polled; a read shows busy until it is done.
std::string EnableCheckData(CommandContext&, const Request&) {
  // Sends no answer, so the reply buffer still holds the polled command's reply.
  return "poll";
}

std::string ProgramBlock(CommandContext& context, std::span<const uint8_t> block) {
  // Dereferences the active transfer, so it must only be called while EnableProgram's transfer is
  // in progress.
  DataTransfer& transfer = *context.state.transfer;
  const uint32_t address = transfer.address;
  context.memory.Program(address, block);
  transfer.address += static_cast<uint32_t>(block.size());
  transfer.lastReport = context.now;
  transfer.started = true;
  // The answer echoes the request saved when the transfer started, not this block.
  const Request echo(transfer.echo);
  context.Answer(echo, kAcknowledge);
  // On 32-bit types bytes 8 and 9 of the reply carry the memory's 16-bit word sum, low byte first.
  if (context.Is32Bit()) {
    const uint16_t sum = context.memory.WordSum();
    context.state.reply[8] = static_cast<uint8_t>(sum);
    context.state.reply[9] = static_cast<uint8_t>(sum >> 8);
  }
  const auto* timing = context.identity.timing;
  context.StartBusy(timing->blockWaitA + timing->blockWaitB);
  // After the last block no transfer remains active.
  if (--transfer.blocksLeft == 0) context.state.transfer.reset();
  return fmt::format("data block at byte 0x{:X}", address);
}

}  // namespace nvkit::sim::isp
