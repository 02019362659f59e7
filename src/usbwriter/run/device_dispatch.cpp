/*
 * Decides how one device of the run's chip type is programmed. ProgramDevice sets the IDs and
 * sends 32-bit types to ProgramWideDevice and the rest to ProgramEightBitDevice. Both enter boot
 * mode, read the firmware version and refuse a chip whose version bytes differ from the chip-type
 * record, then pick a variant and run a sequence. For 8-bit types, the chip type's kRows row and
 * SequenceFor turn the device and image versions into a sequence number. Each refusal logs its
 * step as failed and shows a box.
 */
#include "usbwriter/run/device_dispatch.h"

#include <fmt/format.h>

#include "usbwriter/run/sequences.h"

namespace nvkit::usbwriter::run {

namespace {

using protocol::Generation;

constexpr std::string_view kNotForThisChip = "Firmware Version is not for this chip!!";
constexpr std::string_view kDoesNotMatch = "Firmware Version does not match this chip!!";
constexpr std::string_view kDoesNotMatchSpaced = "Firmware Version does not match this chip !!";

// Indexed by chip type. Each row gives the version rule, the sequences for variant bytes 0 and 1,
// the sequence used when the image's version is empty, and the wrong-chip text.
constexpr DispatchRow kRows[chips::kChipTypeCount] = {
    {VersionRule::kFullOrEmpty, 1, 1, 1, kNotForThisChip},
    {VersionRule::kFullOrEmpty, 2, 3, 2, kDoesNotMatch},
    {VersionRule::kFull, 1, 0, 0, kNotForThisChip},
    {VersionRule::kFullOrEmpty, 1, 0, 1, kNotForThisChip},
    {VersionRule::kFullOrEmpty, 3, 0, 2, kDoesNotMatch},
    {VersionRule::kFull, 1, 0, 0, kNotForThisChip},
    {VersionRule::kFull, 7, 0, 0, kNotForThisChip},
    {VersionRule::kFullOrEmpty, 3, 0, 2, kDoesNotMatch},
    {VersionRule::kTwoBytes, 4, 5, 0, kDoesNotMatchSpaced},
    {VersionRule::kFull, 8, 0, 0, kDoesNotMatchSpaced},
    {VersionRule::kFull, 8, 0, 0, kDoesNotMatchSpaced},
    {VersionRule::kFull, 8, 0, 0, kDoesNotMatchSpaced},
    {VersionRule::kTwoBytes, 6, 0, 0, kDoesNotMatchSpaced},
};

// Passed to Step with a refusal's step number so that ReportStep logs that step as failed.
constexpr int kStatusRefused = protocol::RETURN_ACK_FAILED;
constexpr int kStepVersion = 1;
constexpr int kStepWrongChip = 10;
constexpr int kStepUnsupported = 11;
constexpr int kStepVersionMismatch = 12;
constexpr int kStepEnterIsp = 13;
constexpr uint16_t kTouchPanelProductId = 0x7509;
constexpr const char* kHandshakeError = "Protocol Handshake Error!!";
constexpr const char* kUnsupported = "This firmware version is not supported!!";

// Least significant byte first: 0x04030201 gives {1, 2, 3, 4}.
std::array<uint8_t, 4> BytesOf(uint32_t word) {
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
          static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

bool Refuse(DeviceSession& session, int step, std::string_view message) {
  session.Step(kStatusRefused, step);
  return session.Fail(std::string(message));
}

// The type-6 chip sits behind a touch-panel device that must be found and switched first.
bool EnterSecondGeneration(DeviceSession& session) {
  // Step is true on success, so Fail, which returns false, is reached only when entering ISP mode
  // fails.
  return session.Step(session.Isp().EnterISPMode(), kStepEnterIsp) ||
         session.Fail("Touch Panel Device is NOT found!!");
}

bool ProgramEightBitDevice(DeviceSession& session) {
  const int type = session.ChipType();
  protocol::ISP_Command& isp = session.Isp();
  // Checked before boot mode: a type-6 run whose IDs carry the touch panel's product ID under
  // another vendor stops at once.
  if (type == 6 && isp.VendorId() != chips::kMakerVendorId &&
      isp.ProductId() == kTouchPanelProductId)
    return session.FailLogged("No ISP device is found for NVU161!!");
  if (!isp.ReturnBootMode(type, session.LogSink(), session.Boxes())) return false;
  if (type == 6 && !EnterSecondGeneration(session)) return false;
  uint32_t version = 0;
  const Generation generation = type == 6 ? Generation::kSecond : Generation::kFirst;
  if (!session.Step(isp.GetFirmwareVersion(generation, version), kStepVersion))
    return session.Fail(kHandshakeError);
  const std::array<uint8_t, 4> v = BytesOf(version);
  const chips::ChipTypeRecord& record = session.TypeRecord();
  // Only the two low bytes are compared with the chip-type record; the higher bytes are left to
  // VariantOfDevice and SequenceFor.
  if (v[0] != record.expectedVersion[0] || v[1] != record.expectedVersion[1])
    return Refuse(session, kStepWrongChip, DispatchRowOf(type).wrongChipMessage);
  if (const auto variant = chips::VariantOfDevice(type, v)) session.SetVariant(*variant);
  // versionAddress is a word address, doubled into a byte offset. Past the image end ImageU32
  // gives 0, which SequenceFor can take as an empty version.
  const uint32_t imageVersion = session.ImageU32(2u * session.Variant().versionAddress);
  bool versionsAgree = false;
  const auto sequence = SequenceFor(type, version, imageVersion, versionsAgree);
  // Tested before the sequence so that a disagreeing image is reported as a mismatch, not as
  // unsupported.
  if (!versionsAgree)
    return Refuse(session, kStepVersionMismatch,
                  "Firmware Version in NVF file does not match that of USB Device!");
  if (!sequence || !chips::VariantOfDevice(type, v))
    return Refuse(session, kStepUnsupported, kUnsupported);
  return RunSequence(session, *sequence);
}

bool OptionBytesAllowIsp(uint8_t byte) {
  return byte == 0xFF || byte == 0xA5 || byte == 0x5A;
}

bool ProgramWideDevice(DeviceSession& session) {
  const int type = session.ChipType();
  protocol::ISP_Command& isp = session.Isp();
  if (!isp.ReturnBootMode(type, session.LogSink(), session.Boxes())) return false;
  uint32_t wordA = 0;
  uint32_t wordB = 0;
  if (!session.Step(isp.GetFirmwareVersion64(wordA, wordB), kStepVersion))
    return session.Fail(kHandshakeError);
  const std::array<uint8_t, 4> a = BytesOf(wordA);
  const std::array<uint8_t, 4> b = BytesOf(wordB);
  if (a != session.TypeRecord().expectedVersion)
    return Refuse(session, kStepWrongChip, DispatchRowOf(type).wrongChipMessage);
  // Only 0xFF, 0xA5 or 0x5A in bytes 2 and 3 of the second word let programming go on.
  if (!OptionBytesAllowIsp(b[2]) || !OptionBytesAllowIsp(b[3]))
    return Refuse(session, kStepWrongChip, "Security = CS3, Unsupport  ISP Download !!");
  const auto variant = chips::VariantOfDevice(type, a);
  if (!variant || a[2] != 0) return Refuse(session, kStepUnsupported, kUnsupported);
  session.SetVariant(*variant);
  return RunWideSequence(session, b);
}

}  // namespace

// There is no bounds check, so chipType must be a valid index into kRows.
const DispatchRow& DispatchRowOf(int chipType) {
  return kRows[chipType];
}

std::optional<int> SequenceFor(int chipType, uint32_t deviceVersion, uint32_t imageVersion,
                               bool& versionsAgree) {
  const DispatchRow& row = DispatchRowOf(chipType);
  const uint8_t variantByte = static_cast<uint8_t>(deviceVersion >> 24);
  // Empty means the image's low three bytes are zero and the device's variant byte is 0; the
  // image's top byte is ignored.
  const bool emptyImageVersion = (imageVersion & 0xFFFFFF) == 0 && variantByte == 0;
  switch (row.rule) {
    case VersionRule::kFull:
      versionsAgree = imageVersion == deviceVersion;
      break;
    case VersionRule::kFullOrEmpty:
      versionsAgree = imageVersion == deviceVersion || emptyImageVersion;
      // Example: chip type 4's row gives 3 for variant byte 0, but an empty image version returns
      // 2 here.
      if (emptyImageVersion) return row.emptyVersionSequence;
      break;
    case VersionRule::kTwoBytes:
      versionsAgree = (imageVersion & 0xFFFF) == (deviceVersion & 0xFFFF);
      break;
  }
  if (!versionsAgree) return std::nullopt;
  // Variant byte 1 picks the second column, and any byte above 1 gets no sequence. A row's 0 also
  // means none, so the caller reports unsupported while versionsAgree stays true.
  const int sequence = variantByte == 0   ? row.sequenceForVariant0
                       : variantByte == 1 ? row.sequenceForVariant1
                                          : 0;
  if (sequence == 0) return std::nullopt;
  return sequence;
}

bool ProgramDevice(DeviceSession& session) {
  const RunParameters& parameters = session.Parameters();
  protocol::ISP_Command& isp = session.Isp();
  // Set first so that every later command reaches the device with the run's vendor and product
  // IDs.
  isp.SetIds(parameters.vendorId, parameters.productId);
  // Device is zero-based, so device 0 logs as No. 001.
  session.Log(fmt::format("----VID: {:04X}  PID: {:04X}-----  No. {:03d}", parameters.vendorId,
                          parameters.productId, session.Device() + 1));
  return chips::Is32BitType(session.ChipType()) ? ProgramWideDevice(session)
                                                : ProgramEightBitDevice(session);
}

}  // namespace nvkit::usbwriter::run
