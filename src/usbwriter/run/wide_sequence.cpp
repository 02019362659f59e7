// Sequence 8, the 32-bit chip types in the 64-byte command form: option area erase, chip erase
// with its blank sum, programming, the word-sum verify and the option word with the chosen
// code-security level.
#include "usbwriter/image/image_sums.h"
#include "usbwriter/run/sequence_pieces.h"
#include "usbwriter/run/sequences.h"

namespace nvkit::usbwriter::run {

namespace {

constexpr int kStepOptionErase = 2;
constexpr int kStepOptionWrite = 3;
constexpr int kStepErase = 4;
constexpr int kStepProgram = 5;
constexpr std::size_t kSumAt = 8;

// The 16-bit value in bytes 8-9 of the next reply; nothing when none can be read.
std::optional<uint16_t> ReadReportedSum(DeviceSession& session) {
  protocol::LongReport reply{};
  if (!session.Isp().ReadData(reply)) return std::nullopt;
  return static_cast<uint16_t>(reply[kSumAt] | reply[kSumAt + 1] << 8);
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
  if (ReadReportedSum(session) != variant.blankSum)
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
  if (ReadReportedSum(session) != wanted) return session.FailLogged("Data Verify Failed!!");
  session.Log("Data Verify OK!!");
  const std::array<uint8_t, 4> options = {optionBytes[0], optionBytes[1],
                                          static_cast<uint8_t>(securityWord),
                                          static_cast<uint8_t>(securityWord >> 8)};
  if (!session.Step(isp.WriteOptionWord64(options), kStepOptionWrite))
    return session.Fail("Program Codeoption Failed!!");
  isp.ReturnUserMode(protocol::Generation::kFirst);
  return true;
}

}  // namespace nvkit::usbwriter::run
