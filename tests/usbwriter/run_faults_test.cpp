// A feature report refused at each step of a sequence: the device fails with the sequence's own
// text, nothing is reported as programmed, the rolling code does not move, and the next run
// (the chip re-seated) succeeds and moves it once. Then every kind of bus fault on each main step.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include "platform/hid/virtual_bus_client.h"
#include "platform/ini_profile.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/run_fixture.h"

namespace nvkit::test {
namespace {

namespace chips = usbwriter::chips;

constexpr const char* kHandshake = "Protocol Handshake Error!!";
constexpr const char* kProgramFailed = "Program Failed!!";

struct FaultCase {
  const char* model;
  uint32_t refusedReport;  // 1-based among the run's feature writes
  const char* step;        // what that report is
  const char* lastWord;    // the box (or question) that ends the device; empty: still succeeds
};

// Feature writes of NVU101 (sequence 1, 0x7FE blocks): boot, version, password, two option
// reads, encryption, erase, blank sum, EnableProgram, blocks 10-2055, option reads, option
// writes, option reads, verify sum, user mode.
const FaultCase kFaults[] = {
    {"NVU101", 1, "BootMode", "Return Boot Mode Failed!!"},
    {"NVU101", 2, "Version", kHandshake},
    {"NVU101", 3, "Password", kHandshake},
    {"NVU101", 4, "OptionReadBeforeXtalCheck", kHandshake},
    {"NVU101", 6, "Encryption", kHandshake},
    {"NVU101", 7, "Erase", kHandshake},
    {"NVU101", 8, "BlankSum", "Blank Check Failed!!"},
    {"NVU101", 9, "EnableProgram", kProgramFailed},
    {"NVU101", 10, "FirstBlock", kProgramFailed},
    {"NVU101", 2055, "LastBlock", kProgramFailed},
    {"NVU101", 2056, "OptionReadAfterProgram", kProgramFailed},
    {"NVU101", 2058, "OptionWrite", kProgramFailed},
    {"NVU101", 2060, "OptionReadBack", kProgramFailed},
    {"NVU101", 2062, "VerifySum", "Data Verify Failed!!"},
    {"NVU101", 2063, "UserMode", ""},
    // Second generation: every command but the erase is followed by its poll.
    {"NVU161", 2, "EnterIspMode", "Touch Panel Device is NOT found!!"},
    {"NVU161", 6, "Password", kHandshake},
    {"NVU161", 14, "Erase", kHandshake},
    {"NVU161", 15, "ErasePoll", "Chip Erase Failed!!"},
    {"NVU161", 16, "BlankSum", "Blank Check Failed!!"},
    {"NVU161", 18, "EnableProgram", kProgramFailed},
    {"NVU161", 20, "FirstBlock", kProgramFailed},
    // Sequence 6 (0x1D8 blocks of 64), then its option page.
    {"NVU181B", 479, "VerifySum", "Data Verify Failed!!"},
    {"NVU181B", 480, "OptionRead", "Get Code Option Fail!!"},
    {"NVU181B", 484, "PageErase", kHandshake},
    {"NVU181B", 485, "PageBlankSum", "Code Option Blank Check Failed!!"},
    {"NVU181B", 486, "PageEnableProgram", "Code Option Program Failed!!"},
    // The chip still waits for page data and takes the checksum request as such.
    {"NVU181B", 487, "PageBlock", "Code Option Blank Check Failed!!"},
    {"NVU181B", 495, "PageVerifySum", "Code Option Blank Check Failed!!"},
    // The 64-byte form (0x400 blocks).
    {"NVM31x", 2, "Version", kHandshake},
    {"NVM31x", 3, "OptionErase", " Codeoption Erase Protocol Handshake Error!!"},
    {"NVM31x", 4, "Erase", " Chip Erase Protocol Handshake Error!!"},
    {"NVM31x", 5, "EnableProgram", kProgramFailed},
    {"NVM31x", 1029, "LastBlock", kProgramFailed},
    {"NVM31x", 1030, "OptionWord", "Program Codeoption Failed!!"},
};

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& row) {
  return std::string(row.param.model) + "_" + row.param.step;
}

// One chip of `model` on the bench and a settings file whose rolling code starts at 0x10.
class FaultBench {
 protected:
  void Seat(const char* model) {
    model_ = model;
    type_ = chips::ChipTypeOf(model);
    chip_ = &fixture_.Bench().AddChip(model);
    settings_ = fixture_.Folder() + "/image.INI";
    std::ofstream(settings_) << "[Rolling Code]\nAddress=0x100\nWord_Length=2\nCount="
                             << (chips::Is32BitType(type_) ? "0000000000000010" : "00000010")
                             << "\nStep=1\n";
    std::string notice, error;
    ledger_ = usbwriter::rolling::RollingCodeLedger::Open(settings_, type_, notice, error);
    ASSERT_TRUE(ledger_) << error;
  }
  usbwriter::run::RunResult RunOnce() {
    auto parameters = RunFixture::Parameters(type_, ImageFor(model_, 0));
    parameters.rollingCode = ledger_.get();
    return fixture_.Run(parameters);
  }
  std::string Count() const {
    return platform::IniReadString(settings_, "Rolling Code", "Count", "");
  }

  RunFixture fixture_;
  const char* model_ = "";
  int type_ = 0;
  sim::IspChip* chip_ = nullptr;
  std::string settings_;
  std::unique_ptr<usbwriter::rolling::RollingCodeLedger> ledger_;
};

class RunFault : public FaultBench, public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { Seat(GetParam().model); }
};

TEST_P(RunFault, EndsTheDeviceWithItsTextAndTheNextRunSucceeds) {
  const FaultCase& row = GetParam();
  const std::string before = Count();
  sim::FaultRule rule;
  rule.kind = sim::ReportKind::SetFeature;
  rule.nth = row.refusedReport;
  rule.action = sim::FaultAction::Refuse;
  fixture_.Bench().Bus().Bus().AddFault(rule);

  const usbwriter::run::RunResult failed = RunOnce();

  const RecordingReporter::Device device = fixture_.Reporter().Of(0);
  const std::string lastWord = !device.messages.empty()    ? device.messages.back()
                               : !device.questions.empty() ? device.questions.back()
                                                           : "";
  EXPECT_EQ(lastWord, row.lastWord) << ::testing::PrintToString(device.lines);
  const bool stillSucceeds = std::string(row.lastWord).empty();
  EXPECT_EQ(failed.lastResult, stillSucceeds);
  const bool valueUsed =
      std::any_of(device.lines.begin(), device.lines.end(),
                  [](const auto& line) { return line.rfind("Rolling Value : ", 0) == 0; });
  EXPECT_EQ(valueUsed, stillSucceeds);
  if (stillSucceeds) return;
  // The failed chip's value is spent: it may be on the chip.
  EXPECT_EQ(usbwriter::rolling::ParseHexValue(Count()),
            usbwriter::rolling::ParseHexValue(before) + 1);

  fixture_.Bench().Bus().Bus().ClearFaults();
  chip_->Reset();  // the operator re-seats the chip that failed
  EXPECT_TRUE(RunOnce().lastResult);
  EXPECT_EQ(usbwriter::rolling::ParseHexValue(Count()),
            usbwriter::rolling::ParseHexValue(before) + 2);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, RunFault, ::testing::ValuesIn(kFaults), FaultName);

// The 64-byte form with one report lost on its way (dropped, or corrupted so that the chip does
// not take it): each step's reply must be the reply to that step, so the device fails; the
// chip's option word is never reported as set when it is not.
struct LostReport {
  uint32_t featureWrite;  // 1-based, as in kFaults for NVM31x
  const char* step;
  sim::FaultAction action;
  const char* lastWord;
};
const LostReport kLostWide[] = {
    {3, "OptionErase_Drop", sim::FaultAction::Drop, " Codeoption Erase Protocol Handshake Error!!"},
    {4, "Erase_Drop", sim::FaultAction::Drop, "Blank Check Failed!!"},
    {5, "EnableProgram_Drop", sim::FaultAction::Drop, kProgramFailed},
    {1029, "LastBlock_Drop", sim::FaultAction::Drop, "Data Verify Failed!!"},
    {1030, "OptionWord_Drop", sim::FaultAction::Drop, "Program Codeoption Failed!!"},
    {1030, "OptionWord_Corrupt", sim::FaultAction::Corrupt, "Program Codeoption Failed!!"},
};

class WideRunLostReport : public FaultBench, public ::testing::TestWithParam<LostReport> {
 protected:
  void SetUp() override { Seat("NVM31x"); }
};

TEST_P(WideRunLostReport, FailsTheDevice) {
  const LostReport& row = GetParam();
  sim::FaultRule rule;
  rule.kind = sim::ReportKind::SetFeature;
  rule.nth = row.featureWrite;
  rule.action = row.action;
  fixture_.Bench().Bus().Bus().AddFault(rule);
  auto parameters = RunFixture::Parameters(type_, ImageFor(model_, 0));
  parameters.codeSecurityLevel = 2;

  EXPECT_FALSE(fixture_.Run(parameters).lastResult);

  const RecordingReporter::Device device = fixture_.Reporter().Of(0);
  ASSERT_FALSE(device.messages.empty()) << ::testing::PrintToString(device.lines);
  EXPECT_EQ(device.messages.back(), row.lastWord) << ::testing::PrintToString(device.lines);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, WideRunLostReport, ::testing::ValuesIn(kLostWide),
                         [](const ::testing::TestParamInfo<LostReport>& row) {
                           return std::string(row.param.step);
                         });

// A worn option area acknowledges the write and keeps its erased bytes: read back, that fails
// the device.
TEST(EightBitRun, CodeOptionsThatDoNotReadBackFailTheDevice) {
  RunFixture fixture;
  fixture.Bench().AddChip("NVU101",
                          [](sim::IspChipConfig& config) { config.wornOptionWord = true; });

  EXPECT_FALSE(fixture.Run(RunFixture::Parameters(0, ImageFor("NVU101", 0))).lastResult);

  const RecordingReporter::Device device = fixture.Reporter().Of(0);
  EXPECT_EQ(device.messages, std::vector<std::string>{"Update Code Option failed!!"});
  EXPECT_FALSE(fixture.Reporter().Logged(0, "Data Verify OK!!"));
}

TEST(WideRun, OptionWordThatDoesNotReadBackFailsTheDevice) {
  RunFixture fixture;
  fixture.Bench().AddChip("NVM31x",
                          [](sim::IspChipConfig& config) { config.wornOptionWord = true; });
  auto parameters = RunFixture::Parameters(9, ImageFor("NVM31x", 0));
  parameters.codeSecurityLevel = 2;

  EXPECT_FALSE(fixture.Run(parameters).lastResult);

  const RecordingReporter::Device device = fixture.Reporter().Of(0);
  EXPECT_EQ(device.messages, std::vector<std::string>{"Program Codeoption Failed!!"});
  EXPECT_TRUE(fixture.Reporter().Logged(0,
                                        "Option word reads back FF FF FF FF, written FF FF A5 "
                                        "A5: the code security is not set"))
      << ::testing::PrintToString(device.lines);
}

// Every kind of bus fault on the request of each main step (boot mode, erase, first program
// block, verify checksum): the device fails (never programmed), the run comes back, and the
// next run on the re-seated chip succeeds.
struct MatrixStep {
  const char* name;
  uint32_t featureWrite;  // 1-based among the run's feature writes (NVU101, as above)
};
const MatrixStep kMatrixSteps[] = {
    {"BootMode", 1}, {"Erase", 7}, {"Program", 10}, {"Verify", 2062}};

struct BusFaultKind {
  const char* name;
  sim::FaultAction action;
  uint32_t delayMs;
};
// A delay runs past the transport's time-out.
const BusFaultKind kBusFaults[] = {
    {"Drop", sim::FaultAction::Drop, 0},
    {"DelayPastTimeOut", sim::FaultAction::Delay, platform::hid::kVirtualTransferTimeoutMs * 3 / 2},
    {"Corrupt", sim::FaultAction::Corrupt, 0},
    {"Refuse", sim::FaultAction::Refuse, 0},
    {"StopAnswering", sim::FaultAction::StopAnswering, 0},
    {"Disconnect", sim::FaultAction::Disconnect, 0}};

class RunFaultMatrix : public FaultBench,
                       public ::testing::TestWithParam<std::tuple<MatrixStep, BusFaultKind>> {
 protected:
  void SetUp() override { Seat("NVU101"); }
};

TEST_P(RunFaultMatrix, FailsTheDeviceAndTheNextRunSucceeds) {
  const auto& [step, fault] = GetParam();
  const std::string before = Count();
  sim::FaultRule rule;
  rule.kind = sim::ReportKind::SetFeature;
  rule.nth = step.featureWrite;
  rule.action = fault.action;
  rule.delayMs = fault.delayMs;
  fixture_.Bench().Bus().Bus().AddFault(rule);

  EXPECT_FALSE(RunOnce().lastResult) << ::testing::PrintToString(fixture_.Reporter().Of(0).lines);
  const RecordingReporter::Device device = fixture_.Reporter().Of(0);
  EXPECT_FALSE(device.messages.empty() && device.questions.empty()) << "failed in silence";
  EXPECT_EQ(usbwriter::rolling::ParseHexValue(Count()),
            usbwriter::rolling::ParseHexValue(before) + 1);

  fixture_.Bench().Bus().Bus().ClearFaults();
  chip_->Reset();
  EXPECT_TRUE(RunOnce().lastResult);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, RunFaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kMatrixSteps),
                                            ::testing::ValuesIn(kBusFaults)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace nvkit::test
