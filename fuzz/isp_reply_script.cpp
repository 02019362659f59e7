/*
 * Implements the seed and fuzz helpers declared in isp_reply_script.h: turning script bytes into
 * ISP_Command calls, building a run image and driving a whole programming run. RunOperation reads
 * an operation number, a generation bit and four parameters. It sends numbers 1-10 to the commands
 * that take a generation and all others to the 64-byte, raw and single-form commands.
 * ProgramOverChannel builds the chip type's parameters with the shipped password, no waits and the
 * image from RunImage::Bytes, then hands a DeviceSession to ProgramDevice. ClaimOf tells the fuzz
 * target which successes must be backed by a matching reply.
 */
#include "isp_reply_script.h"

#include "platform/message_box.h"
#include "usbwriter/chips/shipped_defaults.h"
#include "usbwriter/run/device_dispatch.h"
#include "usbwriter/run/device_session.h"
#include "usbwriter/run/run_parameters.h"

namespace nvkit::fuzz {

namespace {

using usbwriter::protocol::Generation;
using usbwriter::protocol::ISP_Command;
namespace protocol = usbwriter::protocol;

// Answers every box with IDOK and shows nothing, so ReturnBootMode gets an answer without a user.
class SilentBoxes final : public platform::MessageBoxSink {
 public:
  int Show(std::string_view, std::string_view, uint32_t) override { return platform::IDOK; }
};

// Turns the bool of SendData and ReadData into a status, so the fuzz target's status check covers
// raw reports too.
int Raw(bool done) {
  return done ? protocol::RETURN_OK : protocol::RETURN_IN_FAILED;
}

// Parameters in the order they are read, whatever the order of a call's arguments.
struct Parameters {
  uint8_t byte;
  uint16_t half;
  uint32_t word0;
  uint32_t word1;
};

// Always takes 11 bytes in this fixed order; past the end Script yields zeros, so the fields read
// as 0.
Parameters ReadParameters(Script& script) {
  Parameters p{};
  p.byte = script.Byte();
  p.half = script.U16();
  p.word0 = script.U32();
  p.word1 = script.U32();
  return p;
}

std::array<uint8_t, 4> BytesOf(uint32_t word) {
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
          static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

// The 8-byte commands of either generation.
int RunShortOperation(ISP_Command& isp, int operation, Generation generation, const Parameters& p) {
  uint32_t version = 0;
  uint16_t sum = 0;
  std::array<uint32_t, 2> words{};
  // EnableProgram's second 16-bit argument is word0's low half, because p.half already fills its
  // first.
  const auto half = static_cast<uint16_t>(p.word0);
  switch (operation) {
    case 1:
      return isp.GetFirmwareVersion(generation, version);
    case 2:
      return isp.CompareISPPassword(generation, BytesOf(p.word0));
    case 3:
      return isp.SetEncryptionAlgorithm(generation, p.byte);
    case 4:
      return isp.EnableErase(generation, p.half, p.byte);
    case 5:
      return isp.GetEraseResult(generation);
    case 6:
      return isp.EnableProgram(generation, p.half, half);
    case 7:
      return isp.GetCheckSum(generation, p.byte, p.half, sum);
    case 8:
      return isp.ReturnUserMode(generation);
    case 9:
      return isp.SetCodeOption(generation, p.word0, p.word1);
    default:
      return isp.GetCodeOption(generation, words);
  }
}

// The 64-byte form, the raw reports and the commands of one form only.
int RunOtherOperation(ISP_Command& isp, int operation, const Parameters& p) {
  std::array<uint8_t, protocol::kLongReport> block{};
  // Bit 0 of the byte picks the block length: byte 3 gives kLongReport bytes, byte 2 gives
  // kShortReport.
  const std::size_t blockBytes = p.byte & 1 ? protocol::kLongReport : protocol::kShortReport;
  std::fill(block.begin(), block.end(), static_cast<uint8_t>(p.word1));
  std::array<uint32_t, 4> words{};
  uint32_t wordA = 0;
  uint32_t wordB = 0;
  protocol::ShortReport reply{};
  SilentBoxes boxes;
  switch (operation) {
    case 0:
      // The modulo keeps any byte a valid chip type index for ReturnBootMode.
      return isp.ReturnBootMode(p.byte % chips::kChipTypeCount, nullptr, boxes)
                 ? protocol::RETURN_OK
                 : protocol::RETURN_OUT_FAILED;
    case 11:
      return isp.GetCodeOption(words);
    case 12:
      return isp.EnterISPMode();
    case 13:
      return isp.EnableCheckData(reply);
    case 14:
      return isp.GetFirmwareVersion64(wordA, wordB);
    case 15:
      return isp.EraseOptionArea64();
    case 16:
      return isp.WriteOptionWord64(BytesOf(p.word0));
    case 17:
      return isp.EnableErase64(p.half, p.byte);
    case 18:
      return isp.EnableProgram64(p.word0, p.half);
    case 19:
      return Raw(isp.SendData(std::span(block).first(blockBytes)));
    // Reached only by operation 20, since 0 and 11-19 have their own cases and 1-10 never come
    // here.
    default:
      return Raw(isp.ReadData(std::span(block).first(blockBytes)));
  }
}

bool IsShortOperation(int operation) {
  return operation >= 1 && operation <= 10;
}

}  // namespace

void NoWait(uint32_t) {}

RunImage RunImage::Read(Script& script) {
  RunImage image;
  image.version = script.U32();
  image.fill = script.Byte();
  script.Bytes(image.head);
  return image;
}

// Same order as Read (little-endian version, fill, 16 head bytes), 21 bytes in all, so a recorded
// seed replays.
void RunImage::Write(std::vector<uint8_t>& out) const {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(version >> (8 * i)));
  out.push_back(fill);
  out.insert(out.end(), head.begin(), head.end());
}

std::vector<uint8_t> RunImage::Bytes(int chipType) const {
  std::vector<uint8_t> image(0x10000, fill);
  std::copy(head.begin(), head.end(), image.begin());
  // 32-bit chip types get no version words, only fill and head.
  if (chips::Is32BitType(chipType)) return image;
  const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(chipType);
  for (int v = record.firstVariant; v < record.firstVariant + record.variantCount; ++v) {
    // The version address is doubled to a byte offset. The bound keeps writes inside 64 KiB: at
    // 0xFFFE only two bytes are written.
    const std::size_t at = 2u * chips::VariantRecordOf(v).versionAddress;
    for (std::size_t i = 0; i < 4 && at + i < image.size(); ++i)
      image[at + i] = static_cast<uint8_t>(version >> (8 * i));
  }
  return image;
}

bool ProgramOverChannel(int chipType, const RunImage& image,
                        usbwriter::transport::FeatureChannel& channel,
                        usbwriter::run::RunReporter& reporter) {
  usbwriter::run::RunParameters parameters = usbwriter::run::ParametersFor(chipType);
  std::string problem;
  usbwriter::run::PackPassword(chips::kShippedIspPassword, parameters.password, problem);
  // Both the run parameters and the ISP_Command get NoWait, so neither layer sleeps.
  parameters.delay = NoWait;
  parameters.image = image.Bytes(chipType);
  ISP_Command isp(channel);
  isp.SetDelay(NoWait);
  usbwriter::run::DeviceSession session(parameters, isp, reporter, 0, parameters.image);
  return usbwriter::run::ProgramDevice(session);
}

OperationResult RunOperation(ISP_Command& isp, Script& script) {
  // Any byte maps onto 0-20; for example 25 gives 4, EnableErase.
  const int operation = script.Byte() % kOperationCount;
  // Only bit 0 counts; 0x02 still selects the first generation.
  const Generation generation = script.Byte() & 1 ? Generation::kSecond : Generation::kFirst;
  const Parameters parameters = ReadParameters(script);
  const int status = IsShortOperation(operation)
                         ? RunShortOperation(isp, operation, generation, parameters)
                         : RunOtherOperation(isp, operation, parameters);
  return {operation, status};
}

// Operations not listed make no claim, so the fuzz target accepts their RETURN_OK without looking
// at the reply.
ReplyClaim ClaimOf(int operation) {
  switch (operation) {
    case 1:   // GetFirmwareVersion
    case 10:  // GetCodeOption of either generation
    case 11:  // GetCodeOption, four words
    case 12:  // EnterISPMode
    case 14:  // GetFirmwareVersion64
      return {true, 0};
    case 2:   // CompareISPPassword
    case 3:   // SetEncryptionAlgorithm
    case 6:   // EnableProgram
    case 9:   // SetCodeOption
    case 18:  // EnableProgram64
      return {true, 4};
    case 7:  // GetCheckSum
      return {true, 2};
    default:
      return {};
  }
}

}  // namespace nvkit::fuzz
