// 0x0001 identify: id code in bytes 0-3, firmware major word in 10-11, minor word in 14-15,
// hardware version in byte 20, feature bits in byte 21 (bit 0: block writes beside a running
// routine); no status byte. Answered before connect too.
#include <fmt/format.h>

#include "sim/probe/commands.h"

namespace nvkit::sim::probe {

namespace {
constexpr size_t kIdCodeAt = 0;
constexpr size_t kFirmwareMajorAt = 10;
constexpr size_t kFirmwareMinorAt = 14;
constexpr size_t kHardwareVersionAt = 20;
constexpr size_t kFeaturesAt = 21;
constexpr uint8_t kWritesBesideRoutine = 0x01;
}  // namespace

std::string Identify(CommandContext& context, const Request&) {
  std::array<uint8_t, kPayloadSize> reply{};
  PutU32(reply, kIdCodeAt, context.config.idCode);
  PutU16(reply, kFirmwareMajorAt, context.config.firmwareMajor);
  PutU16(reply, kFirmwareMinorAt, context.config.firmwareMinor);
  reply[kHardwareVersionAt] = context.config.hardwareVersion;
  reply[kFeaturesAt] = context.config.writesBesideRoutine ? kWritesBesideRoutine : 0;
  context.reply.Send(reply);
  return fmt::format("-> id code 0x{:08X}, firmware 0x{:04X}.0x{:04X}, hardware {}",
                     context.config.idCode, context.config.firmwareMajor,
                     context.config.firmwareMinor, context.config.hardwareVersion);
}

}  // namespace nvkit::sim::probe
