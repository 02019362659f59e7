// The 64-byte command form of the 32-bit chip types: version and option word in one reply, the
// option word guarded by the code-security level, checksums as 16-bit word sums.
#include <fmt/format.h>

#include <algorithm>

#include "sim/isp/commands.h"

namespace nvkit::sim::isp {

namespace {

constexpr uint32_t kEraseSteps = 100;
constexpr std::size_t kFirstWordAt = 8;
constexpr std::size_t kSecondWordAt = 12;

// CS3 (security word 0x55AA in option bytes 2-3) locks the chip against any change over ISP.
bool Locked(const CommandContext& context) {
  return context.optionWord[2] == 0xAA && context.optionWord[3] == 0x55;
}

void PutSum(CommandContext& context) {
  const uint16_t sum = context.memory.WordSum();
  context.state.reply[kFirstWordAt] = static_cast<uint8_t>(sum);
  context.state.reply[kFirstWordAt + 1] = static_cast<uint8_t>(sum >> 8);
}

}  // namespace

std::string GetFirmwareVersionWide(CommandContext& context, const Request& request) {
  context.Answer(request, kAcknowledge);
  std::copy(context.identity.version.begin(), context.identity.version.end(),
            context.state.reply.begin() + kFirstWordAt);
  std::copy(context.optionWord.begin(), context.optionWord.end(),
            context.state.reply.begin() + kSecondWordAt);
  const auto& v = context.identity.version;
  const auto& o = context.optionWord;
  return fmt::format("{:02X} {:02X} {:02X} {:02X}, options {:02X} {:02X} {:02X} {:02X}", v[0], v[1],
                     v[2], v[3], o[0], o[1], o[2], o[3]);
}

std::string EraseOptionArea(CommandContext& context, const Request& request) {
  if (Locked(context)) return Refuse(context, request, "CS3");
  context.optionWord.fill(0xFF);
  context.Answer(request, kAcknowledge);
  return "option word erased";
}

std::string WriteOptionWord(CommandContext& context, const Request& request) {
  if (Locked(context)) return Refuse(context, request, "CS3");
  if (!context.config.wornOptionWord)
    std::copy_n(request.Data().begin() + 4, 4, context.optionWord.begin());
  context.Answer(request, kAcknowledge);
  const auto& o = context.optionWord;
  return fmt::format("options {:02X} {:02X} {:02X} {:02X}", o[0], o[1], o[2], o[3]);
}

// The reply carries the memory's word sum, which the host reads as its blank check.
std::string EnableEraseWide(CommandContext& context, const Request& request) {
  if (Locked(context)) return Refuse(context, request, "CS3");
  const uint16_t start = request.U16(4);
  const uint8_t count = request.Byte(8);
  if (!context.memory.EraseSectors(start, count))
    return Refuse(context, request, fmt::format("sectors 0x{:X}+{} outside memory", start, count));
  context.Answer(request, kAcknowledge);
  PutSum(context);
  const uint32_t repeat = std::max<uint32_t>(1, context.identity.variant->xtalAddressOrEraseRepeat);
  context.StartBusy(context.identity.timing->eraseStepWait * kEraseSteps * repeat);
  return fmt::format("{} sector(s) from byte 0x{:X}", count, start);
}

std::string EnableProgramWide(CommandContext& context, const Request& request) {
  if (Locked(context)) return Refuse(context, request, "CS3");
  const uint32_t start = request.U32(4);
  const uint16_t blocks = request.U16(8);
  if (blocks == 0) return Refuse(context, request, "no blocks");
  context.StartTransfer(request, start, blocks);
  return fmt::format("{} block(s) from byte 0x{:X}", blocks, start);
}

}  // namespace nvkit::sim::isp
