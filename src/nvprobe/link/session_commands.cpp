// Identify, clock, connect, halt-reset, running reset, disconnect.
#include <fmt/format.h>

#include <optional>

#include "link/commands.h"

namespace nvkit::nvprobe {
namespace {

constexpr CommandInfo kIdentify{0x0001, "identify", ReplyCheck::kData};
constexpr CommandInfo kHaltReset{0x8002, "halt-reset", ReplyCheck::kStatusByte};
constexpr CommandInfo kConnect{0x8003, "connect", ReplyCheck::kStatusByte};
constexpr CommandInfo kDisconnect{0x8004, "disconnect", ReplyCheck::kData};
constexpr CommandInfo kSetSwdClock{0x800F, "set SWD clock", ReplyCheck::kStatusByte};
constexpr CommandInfo kRunningReset{0x8010, "running reset", ReplyCheck::kStatusByte};

// Identify reply fields.
constexpr std::size_t kIdCodeAt = 0;
constexpr std::size_t kFirmwareMajorAt = 10;
constexpr std::size_t kFirmwareMinorAt = 14;
constexpr std::size_t kHardwareVersionAt = 20;
// Feature bits (0 in firmware that predates them).
constexpr std::size_t kFeaturesAt = 21;
constexpr uint8_t kWritesBesideRoutine = 0x01;

std::optional<AdapterIdentity> AskIdentity(AdapterLink& link) {
  Report reply{};
  if (!link.ExchangeClaimed(kIdentify, CommandReport(kIdentify.code), reply.data(), kReportSize)) {
    return std::nullopt;
  }
  AdapterIdentity identity;
  identity.idCode = GetU32(&reply[kIdCodeAt]);
  identity.firmwareMajor = GetU16(&reply[kFirmwareMajorAt]);
  identity.firmwareMinor = GetU16(&reply[kFirmwareMinorAt]);
  identity.hardwareVersion = reply[kHardwareVersionAt];
  identity.writesBesideRoutine = (reply[kFeaturesAt] & kWritesBesideRoutine) != 0;
  identity.answered = true;
  return identity;
}

// The identify reply has no status byte, so a stray report (a late reply of an earlier session)
// can pass for it. Such a report shows an identification code of all zeros or all ones, or no
// firmware major version.
bool Plausible(const AdapterIdentity& identity) {
  return identity.idCode != 0 && identity.idCode != 0xFFFFFFFF && identity.firmwareMajor != 0;
}

}  // namespace

uint32_t Identify(AdapterLink& link) {
  link.SetIdentity(AdapterIdentity{});
  if (!link.OpenAdapter()) return kNoTarget;
  link.Drain(0);  // whatever waits already belongs to no command of ours
  std::optional<AdapterIdentity> identity = AskIdentity(link);
  if (identity && !Plausible(*identity)) {
    link.Drain(kDrainQuietMs);
    identity = AskIdentity(link);
    if (identity && !Plausible(*identity)) {
      link.Fail(kIdentify, LinkStep::kReplyContent,
                fmt::format("implausible reply twice: identification code 0x{:08X}, firmware "
                            "major version {}",
                            identity->idCode, identity->firmwareMajor));
    }
  }
  if (!identity) return kNoTarget;
  link.SetIdentity(*identity);
  return identity->idCode;
}

bool SetSwdClock(AdapterLink& link, uint32_t clockCode) {
  Report request = CommandReport(kSetSwdClock.code);
  request[2] = static_cast<uint8_t>(clockCode);
  Report reply{};
  return link.ExchangeClaimed(kSetSwdClock, request, reply.data(), kReportSize);
}

bool ConnectTarget(AdapterLink& link) {
  return link.Simple(kConnect);
}
bool HaltReset(AdapterLink& link) {
  return link.Simple(kHaltReset);
}
bool RunningReset(AdapterLink& link) {
  return link.Simple(kRunningReset);
}
void DisconnectTarget(AdapterLink& link) {
  link.Simple(kDisconnect);
}

}  // namespace nvkit::nvprobe
