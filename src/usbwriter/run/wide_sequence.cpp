// Sequence 8, the 32-bit chip types in the 64-byte command form: option area erase, chip erase
// with its blank sum, programming, the word-sum verify and the option word with the chosen
// code-security level, read back before the chip counts as programmed: a lost option write
// would otherwise leave an unprotected chip reported as secured.
#include <fmt/format.h>

#include "usbwriter/image/image_sums.h"
#include "usbwriter/run/sequence_pieces.h"
#include "usbwriter/run/sequences.h"

namespace nvkit::usbwriter::run {

namespace {

constexpr int kStepVersion = 1;
constexpr int kStepOptionErase = 2;
constexpr int kStepOptionWrite = 3;
constexpr int kStepErase = 4;
constexpr int kStepProgram = 5;
constexpr uint32_t kLeastBusyBoundMs = 100;

// The erase's sum may come late by as much as the chip's own erase time once more.
uint32_t EraseBusyBound(const DeviceSession& session) {
  return std::max(kLeastBusyBoundMs,
                  EraseTimeMs(session, session.Variant().xtalAddressOrEraseRepeat));
}

// The last block's write takes the chip's block time.
uint32_t BlockBusyBound(const DeviceSession& session) {
  const RunParameters& parameters = session.Parameters();
  return std::max<uint32_t>(kLeastBusyBoundMs, parameters.blockWaitA + parameters.blockWaitB);
}

std::string BytesText(const std::array<uint8_t, 4>& bytes) {
  return fmt::format("{:02X} {:02X} {:02X} {:02X}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The option word as the chip reports it must be the one written.
bool OptionWordReadsBack(DeviceSession& session, const std::array<uint8_t, 4>& written) {
  uint32_t version = 0;
  uint32_t word = 0;
  if (!session.Step(session.Isp().GetFirmwareVersion64(version, word), kStepVersion))
    return session.Fail("Program Codeoption Failed!!");
  const std::array<uint8_t, 4> read = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                       static_cast<uint8_t>(word >> 16),
                                       static_cast<uint8_t>(word >> 24)};
  if (read == written) return true;
  session.Log(fmt::format("Option word reads back {}, written {}: the code security is not set",
                          BytesText(read), BytesText(written)));
  return session.Fail("Program Codeoption Failed!!");
}

}  // namespace

bool RunWideSequence(DeviceSession& session, const std::array<uint8_t, 4>& optionBytes) {
  protocol::ISP_Command& isp = session.Isp();
  const chips::VariantRecord& variant = session.Variant();
  const uint16_t securityWord =
      chips::kSecurityWords[static_cast<std::size_t>(session.Parameters().codeSecurityLevel & 3)];
  if (!session.Step(isp.EraseOptionArea64(), kStepOptionErase))
    return session.Fail(" Codeoption Erase Protocol Handshake Error!!");
  session.Status(RunStatus::kChipErasing);
  session.Progress(0);
  if (!session.Step(isp.EnableErase64(static_cast<uint16_t>(variant.eraseStart),
                                      static_cast<uint8_t>(variant.eraseCount)),
                    kStepErase))
    return session.Fail(" Chip Erase Protocol Handshake Error!!");
  EraseWait(session, variant.xtalAddressOrEraseRepeat);
  uint16_t blankSum = 0;
  if (!session.Step(isp.ReadSum64(EraseBusyBound(session), blankSum), kStepErase) ||
      blankSum != variant.blankSum)
    return session.FailLogged("Blank Check Failed!!");
  session.Log("Blank Check OK!!");
  session.Status(RunStatus::kProgramming);
  session.Progress(0);
  const auto blocks = static_cast<uint16_t>(variant.programBlocks);
  if (!session.Step(isp.EnableProgram64(0, blocks), kStepProgram))
    return session.Fail("Program Failed!!");
  ProgramPlan plan;
  plan.blocks = blocks;
  plan.blockBytes = protocol::kLongReport;
  if (!ProgramLoop(session, plan)) return false;
  session.Log("Program OK!!");
  session.Progress(100);
  session.Status(RunStatus::kDataVerifying);
  const std::span<const uint8_t> image = session.Image();
  const uint16_t wanted =
      image::ImageWordSum(image.first(std::min<std::size_t>(variant.fileSize, image.size())));
  uint16_t programmedSum = 0;
  if (!session.Step(isp.ReadSum64(BlockBusyBound(session), programmedSum), kStepProgram) ||
      programmedSum != wanted)
    return session.FailLogged("Data Verify Failed!!");
  session.Log("Data Verify OK!!");
  const std::array<uint8_t, 4> options = {optionBytes[0], optionBytes[1],
                                          static_cast<uint8_t>(securityWord),
                                          static_cast<uint8_t>(securityWord >> 8)};
  if (!session.Step(isp.WriteOptionWord64(options), kStepOptionWrite))
    return session.Fail("Program Codeoption Failed!!");
  if (!OptionWordReadsBack(session, options)) return false;
  isp.ReturnUserMode(protocol::Generation::kFirst);
  return true;
}

}  // namespace nvkit::usbwriter::run
