// Sequences 1-7: password, erase, blank check, program, code-option update, verify, return to
// user mode, each sequence a form of the same steps.
#include <fmt/format.h>

#include "usbwriter/run/sequence_pieces.h"
#include "usbwriter/run/sequences.h"

namespace nvkit::usbwriter::run {

namespace {

using protocol::Generation;

// Step numbers handed to Step for each command, so that a failure's log names where it stopped.
// Second-generation chips number the erase result, checksum, program and later steps differently.
struct StepNumbers {
  int password;
  int getOption;
  int encryption;
  int erase;
  int eraseResult;
  int checksum;
  int program;
  int setOption;
  int lateGetOption;
  int returnUser;
};
constexpr StepNumbers kFirstGenerationSteps{2, 9, 3, 4, 4, 6, 5, 8, 9, 7};
// Example: a checksum failure is reported as step 6 on first-generation chips and as step 19 on
// second-generation chips.
constexpr StepNumbers kSecondGenerationSteps{2, 9, 3, 4, 17, 19, 18, 21, 22, 20};

enum class OptionPage { kNone, kTemplate, kFromImage };

// One row per sequence: which optional steps run, where programming starts in words and in the
// image, the block size, and how blocks are waited for and answered.
struct SequenceForm {
  Generation generation;
  StepNumbers steps;
  bool readsCodeOptions;
  bool setsEncryption;
  bool updatesCodeOptions;
  OptionPage optionPage;
  uint16_t programStartWord;
  std::size_t imageOffset;
  std::size_t blockBytes;
  bool blockWaitBTwice;
  bool readsBlockReplies;
};

constexpr Generation kFirst = Generation::kFirst;
// Indexed by sequence - 1.
constexpr SequenceForm kForms[7] = {
    {kFirst, kFirstGenerationSteps, true, true, true, OptionPage::kNone, 8, 16, 8, false, false},
    {kFirst, kFirstGenerationSteps, false, true, true, OptionPage::kNone, 8, 16, 8, false, false},
    {kFirst, kFirstGenerationSteps, false, false, true, OptionPage::kNone, 8, 16, 8, false, false},
    {kFirst, kFirstGenerationSteps, false, false, false, OptionPage::kNone, 8, 16, 8, false, false},
    {kFirst, kFirstGenerationSteps, false, false, false, OptionPage::kTemplate, 8, 16, 8, false,
     false},
    {kFirst, kFirstGenerationSteps, false, false, false, OptionPage::kFromImage, 0, 0, 64, true,
     false},
    {Generation::kSecond, kSecondGenerationSteps, true, true, true, OptionPage::kNone, 4, 8, 8,
     false, true},
};

constexpr const char* kHandshakeError = "Protocol Handshake Error!!";
constexpr const char* kProgramFailed = "Program Failed!!";

// Treats the code-option words as eight little-endian bytes; index 6 is bits 16 to 23 of the
// second word.
uint8_t ByteOf(const std::array<uint32_t, 2>& words, std::size_t index) {
  return static_cast<uint8_t>(words[index / 4] >> (8 * (index % 4)));
}

bool SecurityAllowsUpdate(const DeviceSession& session, const std::array<uint32_t, 2>& words) {
  const uint16_t mask = session.Variant().securityMask;
  // Every bit of the mask must be set; with mask 0x03, a byte of 0x01 blocks the update.
  return (ByteOf(words, 6) & mask) == mask;
}

// Erase start and count come from the variant record, narrowed to the command's 16-bit and 8-bit
// fields.
bool EraseAndBlankCheck(DeviceSession& session, const SequenceForm& form) {
  const chips::VariantRecord& variant = session.Variant();
  protocol::ISP_Command& isp = session.Isp();
  session.Status(RunStatus::kChipErasing);
  session.Progress(0);
  if (!session.Step(isp.EnableErase(form.generation, static_cast<uint16_t>(variant.eraseStart),
                                    static_cast<uint8_t>(variant.eraseCount)),
                    form.steps.erase))
    return session.Fail(kHandshakeError);
  EraseWait(session);
  // A chip slower than its timing class gets its own erase time once more before it fails busy.
  if (!session.Step(isp.GetEraseResult(form.generation, EraseTimeMs(session)),
                    form.steps.eraseResult))
    return session.Fail("Chip Erase Failed!!");
  session.Log("Chip Erase OK!!");
  uint16_t sum = 0;
  // The chip's checksum right after erasing must equal the variant's blankSum. A failed command
  // and a wrong sum both end as a logged Blank Check failure.
  if (!session.Step(isp.GetCheckSum(form.generation, 0, 0, sum), form.steps.checksum) ||
      sum != variant.blankSum)
    return session.FailLogged("Blank Check Failed!!");
  session.Log("Blank Check OK!!");
  return true;
}

bool Program(DeviceSession& session, const SequenceForm& form) {
  const chips::VariantRecord& variant = session.Variant();
  session.Status(RunStatus::kProgramming);
  session.Progress(0);
  const auto blocks = static_cast<uint16_t>(variant.programBlocks);
  if (!session.Step(session.Isp().EnableProgram(form.generation, form.programStartWord, blocks),
                    form.steps.program))
    return session.Fail(kProgramFailed);
  ProgramPlan plan;
  plan.imageOffset = form.imageOffset;
  plan.blocks = blocks;
  plan.blockBytes = form.blockBytes;
  // A sequence with an option page gets a scale of 95 and no 100 here; VerifyAndFinish reports 100
  // after the page is written.
  plan.progressScale = form.optionPage == OptionPage::kNone ? 100 : 95;
  plan.blockWaitBTwice = form.blockWaitBTwice;
  plan.readsBlockReplies = form.readsBlockReplies;
  if (!ProgramLoop(session, plan)) return false;
  session.Log("Program OK!!");
  if (form.optionPage == OptionPage::kNone) session.Progress(100);
  return true;
}

bool UpdateCodeOptions(DeviceSession& session, const SequenceForm& form) {
  protocol::ISP_Command& isp = session.Isp();
  std::array<uint32_t, 2> words{};
  if (!session.Step(isp.GetCodeOption(form.generation, words), form.steps.lateGetOption))
    return session.Fail(kProgramFailed);
  // Security bits that block the update are not a failure; the sequence goes on to verify.
  if (!SecurityAllowsUpdate(session, words)) {
    session.Log("Security bit is Enabled. Code Option can not be updated!!");
    return true;
  }
  // optionAddress is in words, so it is doubled to a byte offset, and the two wanted words come
  // from the image there.
  const std::size_t at = 2u * session.Variant().optionAddress;
  const std::array<uint32_t, 2> wanted = {session.ImageU32(at), session.ImageU32(at + 4)};
  if (!session.Step(isp.SetCodeOption(form.generation, wanted[0], wanted[1]),
                    form.steps.setOption) ||
      !session.Step(isp.GetCodeOption(form.generation, words), form.steps.lateGetOption))
    return session.Fail(kProgramFailed);
  // The options are read back after writing, and both words must equal the image's.
  if (words != wanted) return session.FailLogged("Update Code Option failed!!");
  return true;
}

std::string DataVerifyFailedText(int chipType) {
  return chipType == 2 || chipType == 5 ? "Data Verify Failed!! SSS" : "Data Verify Failed!!";
}

bool VerifyAndFinish(DeviceSession& session, const SequenceForm& form) {
  session.Status(RunStatus::kDataVerifying);
  uint16_t sum = 0;
  if (!session.Step(session.Isp().GetCheckSum(form.generation, 0, 0, sum), form.steps.checksum))
    return session.Fail(DataVerifyFailedText(session.ChipType()));
  // The device's checksum over the variant's checksumLength must match the same sum computed from
  // the image.
  if (sum != ImageChecksum(session, 0, session.Variant().checksumLength))
    return session.FailLogged(DataVerifyFailedText(session.ChipType()));
  if (form.optionPage != OptionPage::kNone &&
      !UpdateOptionPage(session, form.optionPage == OptionPage::kFromImage))
    return false;
  session.Log("Data Verify OK!!");
  session.Progress(100);
  // The return to user mode is logged through Step, but its result does not change the device's
  // outcome.
  session.Step(session.Isp().ReturnUserMode(form.generation), form.steps.returnUser);
  return true;
}

bool RunEightBitSequence(DeviceSession& session, const SequenceForm& form) {
  protocol::ISP_Command& isp = session.Isp();
  // The order is fixed: password, optional code-option and X'tal check, encryption, erase and
  // blank check, program, code-option update, then verify.
  if (!session.Step(isp.CompareISPPassword(form.generation, session.Parameters().password),
                    form.steps.password))
    return session.Fail(kHandshakeError);
  if (form.readsCodeOptions) {
    std::array<uint32_t, 2> words{};
    if (!session.Step(isp.GetCodeOption(form.generation, words), form.steps.getOption))
      return session.Fail(kHandshakeError);
    if (!XtalCheck(session, words)) return false;
  }
  if (form.setsEncryption &&
      !session.Step(isp.SetEncryptionAlgorithm(form.generation, 0), form.steps.encryption))
    return session.Fail(kHandshakeError);
  if (!EraseAndBlankCheck(session, form) || !Program(session, form)) return false;
  // Sequences 4 to 6 skip this update; 5 and 6 write an option page during verify instead, and 6
  // takes it from the image.
  if (form.updatesCodeOptions && !UpdateCodeOptions(session, form)) return false;
  return VerifyAndFinish(session, form);
}

}  // namespace

bool XtalCheck(DeviceSession& session, const std::array<uint32_t, 2>& deviceWords) {
  const chips::VariantRecord& variant = session.Variant();
  const std::span<const uint8_t> image = session.Image();
  const std::size_t imageByte = 2u * variant.optionAddress + 6;
  // An image too short to hold the option byte is treated as 0.
  const uint8_t wanted = imageByte < image.size() ? image[imageByte] : 0;
  // Only the bits in xtalMask are compared; on a mismatch the operator may choose to continue.
  if ((ByteOf(deviceWords, 6) & variant.xtalMask) == (wanted & variant.xtalMask)) return true;
  return session.Ask("X'tal setting in code option does not match!! Do you want to continue?");
}

bool RunSequence(DeviceSession& session, int sequence) {
  if (sequence == kSequenceCount) {
    return false;  // the 32-bit sequence needs the option bytes: RunWideSequence
  }
  // Other numbers give false without touching the device; valid ones index kForms from 0.
  if (sequence < 1 || sequence > kSequenceCount) return false;
  return RunEightBitSequence(session, kForms[sequence - 1]);
}

}  // namespace nvkit::usbwriter::run
