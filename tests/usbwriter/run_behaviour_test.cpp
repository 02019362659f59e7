// What a programming run does beyond the happy path: the device mask, the version checks and
// their texts, the code-security word, a failed blank check, the X'tal question and the rolling
// code each chip receives.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/file_text.h"
#include "platform/ini_profile.h"
#include "usbwriter/ledger/ledger_store.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/run_fixture.h"

namespace nvkit::test {
namespace {

namespace chips = usbwriter::chips;
using sim::FaultAction;
using sim::FaultRule;
using sim::ReportKind;

// True when every byte in [from, to) of the chip's memory is 0xFF, the value the erase leaves
// behind.
bool ProgramAreaErased(const sim::IspChip& chip, std::size_t from, std::size_t to) {
  const std::vector<uint8_t> memory = chip.ImageOut();
  return std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(from),
                     memory.begin() + static_cast<std::ptrdiff_t>(to),
                     [](uint8_t b) { return b == 0xFF; });
}

// Mask 0b101 selects devices 0 and 2. Device 1 is never started and its program area stays erased,
// while device 2's is written.
TEST(ProgrammingRun, MaskOneZeroOneProgramsDevicesZeroAndTwoAndWaitsOnlyAfterThem) {
  RunFixture fixture;
  for (int i = 0; i < 3; ++i) fixture.Bench().AddChip("NVU101");
  const std::vector<uint8_t> bytes = ImageFor("NVU101", 0);
  auto parameters = RunFixture::Parameters(0, bytes);
  parameters.deviceMask = 0b101;
  int longWaits = 0;
  // Counts only the 500 ms waits. Two of them means one wait per selected device.
  parameters.delay = [&](uint32_t ms) { longWaits += ms == 500 ? 1 : 0; };

  const usbwriter::run::RunResult result = fixture.Run(parameters);

  ASSERT_EQ(result.devices.size(), 2u);
  EXPECT_EQ(result.devices[0].device, 0);
  EXPECT_EQ(result.devices[1].device, 2);
  EXPECT_TRUE(result.devices[0].success && result.devices[1].success);
  EXPECT_EQ(longWaits, 2);
  // The log numbers devices from 1, so device 0 is "No. 001".
  EXPECT_TRUE(fixture.Reporter().Logged(
      0, "----VID: " + fmt::format("{:04X}", chips::kMakerVendorId) + "  PID: 7300-----  No. 001"));
  EXPECT_TRUE(fixture.Reporter().Logged(2, "Data Verify OK!!"));
  EXPECT_EQ(fixture.Reporter().Of(1).started, 0);
  EXPECT_TRUE(ProgramAreaErased(fixture.Bench().Chip(1), 16, 0x4000));
  EXPECT_FALSE(ProgramAreaErased(fixture.Bench().Chip(2), 16, 0x4000));
}

// Bit 31 chooses device 31 like any other bit: one attempt (there is no such device here), one
// pause, and the run ends.
TEST(ProgrammingRun, MaskWithBit31ChoosesDevice31) {
  RunFixture fixture;
  fixture.Bench().AddChip("NVU101");
  auto parameters = RunFixture::Parameters(0, ImageFor("NVU101", 0));
  // Built through unsigned so the top bit is set without signed overflow.
  parameters.deviceMask = static_cast<int>(1u << 31);
  int longWaits = 0;
  parameters.delay = [&](uint32_t ms) { longWaits += ms == 500 ? 1 : 0; };

  const usbwriter::run::RunResult result = fixture.Run(parameters);

  ASSERT_EQ(result.devices.size(), 1u);
  EXPECT_EQ(result.devices[0].device, 31);
  EXPECT_FALSE(result.devices[0].success);
  EXPECT_EQ(longWaits, 1);
}

// Optional fields left empty keep the simulated chip's defaults. stepLine must appear in the log,
// and message must be the only box shown.
struct RefusalCase {
  const char* name;
  const char* model;
  std::optional<std::array<uint8_t, 4>> deviceVersion;
  std::optional<uint8_t> deviceVariant;
  std::optional<int> securityLevel;
  bool emptyImageVersion;
  const char* stepLine;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"EmptyVersionOnVariant1",
     "NVU101",
     {},
     1,
     {},
     true,
     "Command Response :FW Version in NVF does not match that of USB Device.  Failed!!",
     "Firmware Version in NVF file does not match that of USB Device!"},
    {"Type12Variant1",
     "NVU181B",
     {},
     1,
     {},
     false,
     "Command Response :This FW Version. is not supported.  Failed!!",
     "This firmware version is not supported!!"},
    {"Type0Variant2",
     "NVU101",
     {},
     2,
     {},
     false,
     "Command Response :This FW Version. is not supported.  Failed!!",
     "This firmware version is not supported!!"},
    {"Type0OtherChip",
     "NVU101",
     std::array<uint8_t, 4>{0x00, 0x02, 0, 0},
     {},
     {},
     false,
     "Command Response :FW Version is not for this chip.  Failed!!",
     "Firmware Version is not for this chip!!"},
    {"Type1OtherChip",
     "NVU121",
     std::array<uint8_t, 4>{0x00, 0x05, 0, 0},
     {},
     {},
     false,
     "Command Response :FW Version is not for this chip.  Failed!!",
     "Firmware Version does not match this chip!!"},
    {"FullRuleImageDiffers",
     "NVU131",
     {},
     {},
     {},
     true,
     "Command Response :FW Version in NVF does not match that of USB Device.  Failed!!",
     "Firmware Version in NVF file does not match that of USB Device!"},
    {"WideOtherChip",
     "NVM31x",
     std::array<uint8_t, 4>{0x20, 0x01, 0x00, 0x02},
     {},
     {},
     false,
     "Command Response :FW Version is not for this chip.  Failed!!",
     "Firmware Version does not match this chip !!"},
    {"WideCs3",
     "NVM31x",
     {},
     {},
     3,
     false,
     "Command Response :FW Version is not for this chip.  Failed!!",
     "Security = CS3, Unsupport  ISP Download !!"},
};

class RunRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RunRefusal, RefusesWithTheTextAndLeavesTheChipAlone) {
  const RefusalCase& row = GetParam();
  RunFixture fixture;
  sim::IspChip& chip = fixture.Bench().AddChip(row.model, [&](sim::IspChipConfig& config) {
    config.version = row.deviceVersion;
    config.variant = row.deviceVariant;
    config.securityLevel = row.securityLevel;
  });
  const int type = chips::ChipTypeOf(row.model);
  std::vector<uint8_t> bytes = ImageFor(row.model, row.deviceVariant.value_or(0));
  // Zeroes three bytes at twice the version address of the type's first variant.
  if (row.emptyImageVersion) {
    const auto& variant = chips::VariantRecordOf(chips::ChipTypeRecordOf(type).firstVariant);
    std::fill_n(bytes.begin() + 2 * variant.versionAddress, 3, 0);
  }
  // Memory before the run; an identical image afterwards shows nothing was erased or written.
  const std::vector<uint8_t> before = chip.ImageOut();

  const usbwriter::run::RunResult result = fixture.Run(RunFixture::Parameters(type, bytes));

  EXPECT_FALSE(result.lastResult);
  const RecordingReporter::Device device = fixture.Reporter().Of(0);
  // Exactly one message box, and it carries the row's text.
  EXPECT_EQ(device.messages, std::vector<std::string>{row.message});
  EXPECT_TRUE(fixture.Reporter().Logged(0, row.stepLine)) << ::testing::PrintToString(device.lines);
  EXPECT_EQ(chip.ImageOut(), before);
}

std::string RefusalName(const ::testing::TestParamInfo<RefusalCase>& row) {
  return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Versions, RunRefusal, ::testing::ValuesIn(kRefusals), RefusalName);

// Unlike the EmptyVersionOnVariant1 row, a variant-0 device still programs an image whose four
// bytes at 2*0x200C are zeroed.
TEST(ProgrammingRun, EmptyImageVersionProgramsVariant0) {
  RunFixture fixture;
  fixture.Bench().AddChip("NVU101");
  std::vector<uint8_t> bytes = ImageFor("NVU101", 0);
  std::fill_n(bytes.begin() + 2 * 0x200C, 4, 0);
  EXPECT_TRUE(fixture.Run(RunFixture::Parameters(0, bytes)).lastResult);
}

class SecurityLevel : public ::testing::TestWithParam<int> {};

TEST_P(SecurityLevel, TheLevelsWordGoesIntoOptionBytesTwoAndThree) {
  RunFixture fixture;
  sim::IspChip& chip = fixture.Bench().AddChip("NVM32x");
  // codeSecurityLevel selects the word from kSecurityWords. The word ends up in the last two
  // memory bytes, low byte first.
  auto parameters = RunFixture::Parameters(10, ImageFor("NVM32x", 0));
  parameters.codeSecurityLevel = GetParam();
  ASSERT_TRUE(fixture.Run(parameters).lastResult);
  const std::vector<uint8_t> memory = chip.ImageOut();
  const uint16_t word = chips::kSecurityWords[static_cast<std::size_t>(GetParam())];
  EXPECT_EQ(memory[memory.size() - 2], word & 0xFF);
  EXPECT_EQ(memory[memory.size() - 1], word >> 8);
}

INSTANTIATE_TEST_SUITE_P(Cs0ToCs3, SecurityLevel, ::testing::Values(0, 1, 2, 3));

TEST(ProgrammingRun, FailedBlankCheckStopsBeforeProgramming) {
  RunFixture fixture;
  sim::IspChip& chip = fixture.Bench().AddChip("NVU101");
  // Corrupting the seventh GetFeature reply (the count below) makes the blank check fail after the
  // erase succeeded. Programming never starts, and the program area stays erased.
  FaultRule rule;
  rule.kind = ReportKind::GetFeature;
  rule.nth = 7;  // version, password, two option words, encryption, erase result, checksum
  rule.action = FaultAction::Corrupt;
  fixture.Bench().Bus().Bus().AddFault(rule);

  EXPECT_FALSE(fixture.Run(RunFixture::Parameters(0, ImageFor("NVU101", 0))).lastResult);

  const RecordingReporter::Device device = fixture.Reporter().Of(0);
  EXPECT_EQ(device.messages, std::vector<std::string>{"Blank Check Failed!!"});
  EXPECT_TRUE(fixture.Reporter().Logged(0, "Chip Erase OK!!"));
  EXPECT_FALSE(fixture.Reporter().Logged(0, "Program OK!!"));
  EXPECT_TRUE(ProgramAreaErased(chip, 16, 0x4000));
}

struct XtalCase {
  bool answer;
  bool programmed;
};

class XtalQuestion : public ::testing::TestWithParam<XtalCase> {};

TEST_P(XtalQuestion, TheAnswerDecidesWithoutAnotherMessage) {
  RunFixture fixture;
  sim::IspChip& chip = fixture.Bench().AddChip("NVU101");
  std::vector<uint8_t> bytes = ImageFor("NVU101", 0);
  bytes[bytes.size() - 2] = 0xCF;  // option byte 6: other oscillator bits than the erased chip's
  // The queued answer is used by the single X'tal question. No ends the run with memory still
  // erased, Yes programs the chip, and neither shows a message box.
  fixture.Reporter().QueueAnswer(GetParam().answer);

  EXPECT_EQ(fixture.Run(RunFixture::Parameters(0, bytes)).lastResult, GetParam().programmed);

  const RecordingReporter::Device device = fixture.Reporter().Of(0);
  EXPECT_EQ(device.questions,
            std::vector<std::string>{"X'tal setting in code option does not match!! Do you want to "
                                     "continue?"});
  EXPECT_TRUE(device.messages.empty());
  EXPECT_EQ(ProgramAreaErased(chip, 16, 0x4000), !GetParam().programmed);
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, XtalQuestion,
                         ::testing::Values(XtalCase{false, false}, XtalCase{true, true}));

// Settings beside the image, as the tool keeps them.
std::string WriteSettings(const std::string& folder, const std::string& address, int words,
                          const std::string& count, const std::string& step) {
  // Always writes image.INI in the folder, replacing any earlier file. The Address text is written
  // as given, so 0x100 stays hex.
  const std::string path = folder + "/image.INI";
  std::ofstream(path) << "[Rolling Code]\nAddress=" << address << "\nWord_Length=" << words
                      << "\nCount=" << count << "\nStep=" << step << "\n";
  return path;
}

// A ledger over the settings; the run parameters of `chipType` that use it.
struct RollingRun {
  std::string settings;
  // Owns the ledger that parameters.rollingCode points to, so a RollingRun must outlive any run
  // that uses its parameters.
  std::unique_ptr<usbwriter::rolling::RollingCodeLedger> ledger;
  usbwriter::run::RunParameters parameters;

  std::string Count() const {
    return platform::IniReadString(settings, "Rolling Code", "Count", "");
  }
  // The states of the values handed out, in value order.
  std::vector<std::string> States() const {
    // Opens the default ledger database beside the settings and collects the state of every value
    // it holds.
    std::vector<std::string> states;
    for (const auto& value :
         usbwriter::ledger::LedgerStore::Open("sqlite:" + settings + ".ledger.sqlite")
             ->Values(std::nullopt, false))
      states.push_back(value.state);
    return states;
  }
};

// Opens the ledger for the model's chip type, which sets the Count width, and points the run
// parameters at it. A failed open records a test failure and leaves rollingCode null.
RollingRun WithRollingCode(const RunFixture& fixture, const std::string& model,
                           const std::string& address, int words, const std::string& count,
                           const std::string& step) {
  RollingRun run;
  run.settings = WriteSettings(fixture.Folder(), address, words, count, step);
  const int type = chips::ChipTypeOf(model);
  std::string notice, error;
  run.ledger = usbwriter::rolling::RollingCodeLedger::Open(run.settings, type, notice, error);
  EXPECT_TRUE(run.ledger) << error;
  run.parameters = RunFixture::Parameters(type, ImageFor(model, 0));
  run.parameters.rollingCode = run.ledger.get();
  return run;
}

TEST(ProgrammingRun, EveryChipGetsItsOwnRollingValueAndCountMovesPastThem) {
  RunFixture fixture;
  sim::IspChip& first = fixture.Bench().AddChip("NVU101");
  sim::IspChip& second = fixture.Bench().AddChip("NVU101");
  // Address 0x100 counts words, so values land at byte 0x200. Device 0 gets 12345678 and device 1
  // gets 12345679, each lowest byte first.
  RollingRun rolling = WithRollingCode(fixture, "NVU101", "0x100", 2, "12345678", "1");
  rolling.parameters.deviceMask = 0b11;

  ASSERT_TRUE(fixture.Run(rolling.parameters).lastResult);

  const std::vector<uint8_t> expectFirst = {0x78, 0x56, 0x34, 0x12};
  const std::vector<uint8_t> expectSecond = {0x79, 0x56, 0x34, 0x12};
  EXPECT_TRUE(std::equal(expectFirst.begin(), expectFirst.end(), first.ImageOut().begin() + 0x200));
  EXPECT_TRUE(
      std::equal(expectSecond.begin(), expectSecond.end(), second.ImageOut().begin() + 0x200));
  // The log shows the value in groups of four, with GroupedText's trailing spaces.
  EXPECT_TRUE(fixture.Reporter().Logged(0, "Rolling Value : 1234 5678  "));
  // Two reservations with Step 1 move Count in hex from 12345678 to 1234567a.
  EXPECT_EQ(rolling.Count(), "1234567a");
  EXPECT_EQ(rolling.States(), (std::vector<std::string>{"confirmed", "confirmed"}));
}

// A chip that fails may hold its value all the same: the value is spent, never given again.
TEST(ProgrammingRun, FailingDeviceSpendsItsValue) {
  RunFixture fixture;
  // Variant 2 makes this device refuse its firmware version, as in the Type0Variant2 row. The
  // value reserved for it is still spent: two words give 32 bits, so Count goes from 0000ffff to
  // 00010000 without wrapping, and the value's state is failed.
  fixture.Bench().AddChip("NVU101", [](sim::IspChipConfig& config) { config.variant = 2; });
  const RollingRun rolling = WithRollingCode(fixture, "NVU101", "0x100", 2, "0000ffff", "1");

  EXPECT_FALSE(fixture.Run(rolling.parameters).lastResult);

  EXPECT_EQ(rolling.Count(), "00010000");
  EXPECT_EQ(rolling.States(), (std::vector<std::string>{"failed"}));
}

TEST(ProgrammingRun, WideRollingValueIsEightBytesLittleEndian) {
  RunFixture fixture;
  // With NVM33x the value goes in as eight bytes from byte 0x200, the address not doubled. Step
  // "10" is hex, so Count moves by 0x10 to 0102030405060718.
  sim::IspChip& chip = fixture.Bench().AddChip("NVM33x");
  const RollingRun rolling =
      WithRollingCode(fixture, "NVM33x", "0x200", 4, "0102030405060708", "10");

  ASSERT_TRUE(fixture.Run(rolling.parameters).lastResult);

  const std::vector<uint8_t> expected = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), chip.ImageOut().begin() + 0x200));
  EXPECT_EQ(rolling.Count(), "0102030405060718");
}

}  // namespace
}  // namespace nvkit::test
