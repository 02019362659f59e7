// 0x0005 ReadRegValue and 0x8005 WriteRegValue. Adapter register numbers: 0-15 R0-R15,
// 16 xPSR, 17 MSP, 18 PSP, 19 the four system-register bytes. The host pads its reads and
// writes to number 20, a slot that reads 0 and ignores writes.
#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

namespace {

constexpr uint8_t kSystemRegisterBytes = 19;
constexpr uint8_t kPaddingSlot = 20;
constexpr unsigned kSlotCount = 21;
constexpr unsigned kMaxReadCount = kPayloadSize / 4;         // 16 values in one reply
constexpr unsigned kMaxWriteCount = (kPayloadSize - 4) / 4;  // 15 values after the header
constexpr size_t kWriteValuesAt = 4;

bool ValidRange(uint8_t first, uint8_t count, unsigned maxCount) {
  return count > 0 && count <= maxCount && unsigned{first} + count <= kSlotCount;
}

// The system-register word reads PRIMASK, BASEPRI, FAULTMASK, CONTROL from its lowest byte up,
// as the target packs it.
bool ReadAdapterRegister(CortexMTarget& target, uint8_t number, uint32_t& value) {
  if (number == kPaddingSlot) {
    value = 0;
    return true;
  }
  if (number == kSystemRegisterBytes) return target.ReadCoreRegister(kRegSpecial, value);
  return target.ReadCoreRegister(number, value);
}

// Written, the system-register bytes come in the reverse order: CONTROL in the lowest byte.
bool WriteAdapterRegister(CortexMTarget& target, uint8_t number, uint32_t value) {
  if (number == kPaddingSlot) return true;
  if (number == kSystemRegisterBytes)
    return target.WriteCoreRegister(kRegSpecial, __builtin_bswap32(value));
  return target.WriteCoreRegister(number, value);
}

}  // namespace

std::string ReadRegValue(CommandContext& context, const Request& request) {
  const uint8_t first = request.U8(2);
  const uint8_t count = request.U8(3);
  const std::string decoded = fmt::format("first {} count {} ", first, count);
  if (!context.state.connected) return decoded + NoReply("not connected");
  if (!ValidRange(first, count, kMaxReadCount)) return decoded + NoReply("bad register range");
  if (!context.target.IsHalted()) return decoded + NoReply("core running");
  std::array<uint8_t, kPayloadSize> reply{};
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    if (!ReadAdapterRegister(context.target, static_cast<uint8_t>(first + i), value))
      return decoded + NoReply(fmt::format("register {} unreadable", first + i));
    PutU32(reply, size_t{i} * 4, value);
  }
  context.reply.Send(reply);
  return decoded + fmt::format("-> R{}=0x{:08X}...", first, GetU32(reply, 0));
}

std::string WriteRegValue(CommandContext& context, const Request& request) {
  const uint8_t first = request.U8(2);
  const uint8_t count = request.U8(3);
  const std::string decoded = fmt::format("first {} count {} ", first, count);
  if (!context.state.connected) return decoded + ReplyStatus(context, false, "not connected");
  if (!ValidRange(first, count, kMaxWriteCount))
    return decoded + ReplyStatus(context, false, "bad register range");
  if (!context.target.IsHalted()) return decoded + ReplyStatus(context, false, "core running");
  for (uint8_t i = 0; i < count; ++i) {
    const uint32_t value = request.U32(kWriteValuesAt + size_t{i} * 4);
    if (!WriteAdapterRegister(context.target, static_cast<uint8_t>(first + i), value))
      return decoded +
             ReplyStatus(context, false, fmt::format("register {} not written", first + i));
  }
  return decoded + ReplyStatus(context, true);
}

}  // namespace nvkit::sim::probe
