// What each command reports when the device misbehaves: a wrong echo, no acknowledge, a device
// that stays busy, stops answering or is unplugged mid-command. Each ends in its status code,
// within the transport's and the polling's bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/message_box.h"
#include "usbwriter/isp_on_bus.h"

namespace nvkit::test {
namespace {

namespace chips = usbwriter::chips;
using sim::FaultAction;
using sim::FaultRule;
using sim::ReportKind;
using usbwriter::protocol::Generation;
using usbwriter::protocol::ISP_Command;
using usbwriter::protocol::RETURN_ACK_FAILED;
using usbwriter::protocol::RETURN_BUSY;
using usbwriter::protocol::RETURN_HEADER_FAILED;
using usbwriter::protocol::RETURN_IN_FAILED;
using usbwriter::protocol::RETURN_OK;
using usbwriter::protocol::RETURN_OUT_FAILED;

constexpr std::array<uint8_t, 4> kShippedPassword = {0x90, 0x31, 0x90, 0x31};
constexpr std::array<uint8_t, 4> kWrongPassword = {0x12, 0x34, 0x56, 0x78};

// One version query in the chip type's form.
int QueryVersion(ISP_Command& isp, int type) {
  uint32_t a = 0, b = 0;
  if (chips::Is32BitType(type)) return isp.GetFirmwareVersion64(a, b);
  return isp.GetFirmwareVersion(type == 6 ? Generation::kSecond : Generation::kFirst, a);
}

struct FormCase {
  const char* model;
  int type;
};
const FormCase kForms[] = {{"NVU101", 0}, {"NVU161", 6}, {"NVM31x", 9}, {"NVU181B", 12}};

std::string FormName(const ::testing::TestParamInfo<FormCase>& info) {
  return info.param.model;
}

class IspFaultsPerForm : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override {
    bench_.AddChip(GetParam().model);
    ASSERT_TRUE(bench_.OpenInBootMode(GetParam().type));
  }
  void Arm(ReportKind kind, FaultAction action) {
    FaultRule rule;
    rule.kind = kind;
    rule.action = action;
    bench_.Bus().Bus().AddFault(rule);
  }
  IspOnBus bench_;
};

TEST_P(IspFaultsPerForm, CorruptedEchoIsAHeaderFailure) {
  Arm(ReportKind::GetFeature, FaultAction::Corrupt);
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_HEADER_FAILED);
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_OK);
}

TEST_P(IspFaultsPerForm, RefusedRequestIsAnOutFailure) {
  Arm(ReportKind::SetFeature, FaultAction::Refuse);
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_OUT_FAILED);
}

TEST_P(IspFaultsPerForm, DeviceThatStopsAnsweringIsAnInFailureWithinTheBound) {
  Arm(ReportKind::GetFeature, FaultAction::StopAnswering);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_IN_FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The bus resets a disconnected device: it is back in its user firmware until the next
// boot-mode request.
TEST_P(IspFaultsPerForm, DisconnectMidCommandIsAnInFailureAndTheNextBootModeRecovers) {
  Arm(ReportKind::GetFeature, FaultAction::Disconnect);
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_IN_FAILED);
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_HEADER_FAILED);
  ASSERT_TRUE(bench_.OpenInBootMode(GetParam().type));
  EXPECT_EQ(QueryVersion(bench_.Isp(), GetParam().type), RETURN_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, IspFaultsPerForm, ::testing::ValuesIn(kForms), FormName);

TEST(IspFaults, WrongPasswordIsNotAcknowledgedAndLogsTheStep) {
  for (const FormCase form : {FormCase{"NVU101", 0}, FormCase{"NVU161", 6}}) {
    IspOnBus bench;
    bench.AddChip(form.model);
    ASSERT_TRUE(bench.OpenInBootMode(form.type));
    const Generation generation = form.type == 6 ? Generation::kSecond : Generation::kFirst;
    const int status = bench.Isp().CompareISPPassword(generation, kWrongPassword);
    EXPECT_EQ(status, RETURN_ACK_FAILED) << form.model;
    const int step = form.type == 6 ? 15 : 2;
    usbwriter::protocol::ReportStep(status, step, bench.LogSink());
    ASSERT_EQ(bench.Log().size(), 1u);
    EXPECT_EQ(bench.Log().back(), form.type == 6
                                      ? "Command Response :Compare ISP Password (0x22) Failed!!"
                                      : "Command Response :Compare ISP Password (0x02) Failed!!");
    // Without the password the chip keeps its memory.
    EXPECT_EQ(bench.Isp().EnableProgram(generation, 8, 1), RETURN_ACK_FAILED);
  }
}

TEST(IspFaults, SecuredChipRefusesTheCodeOptionUpdate) {
  IspOnBus bench;
  bench.AddChip("NVU101", [](sim::IspChipConfig& config) {
    config.optionBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBD, 0xFF};  // 0x42 bits cleared
  });
  ASSERT_TRUE(bench.OpenInBootMode(0));
  ASSERT_EQ(bench.Isp().CompareISPPassword(Generation::kFirst, kShippedPassword), RETURN_OK);
  EXPECT_EQ(bench.Isp().SetCodeOption(Generation::kFirst, 0, 0), RETURN_ACK_FAILED);
  std::array<uint32_t, 2> words{};
  ASSERT_EQ(bench.Isp().GetCodeOption(Generation::kFirst, words), RETURN_OK);
  EXPECT_EQ(words[1], 0xFFBDFFFFu);
}

TEST(IspFaults, Cs3ChipRefusesEveryChangeButAnswersItsVersion) {
  IspOnBus bench;
  sim::IspChip& chip =
      bench.AddChip("NVM32x", [](sim::IspChipConfig& config) { config.securityLevel = 3; });
  ASSERT_TRUE(bench.OpenInBootMode(10));
  const std::vector<uint8_t> before = chip.ImageOut();
  uint32_t wordA = 0, wordB = 0;
  ASSERT_EQ(bench.Isp().GetFirmwareVersion64(wordA, wordB), RETURN_OK);
  EXPECT_EQ(wordB >> 16, 0x55AAu);
  EXPECT_EQ(bench.Isp().EraseOptionArea64(), RETURN_ACK_FAILED);
  EXPECT_EQ(bench.Isp().EnableErase64(0, 0x20), RETURN_OK);  // send only
  EXPECT_EQ(bench.Isp().EnableProgram64(0, 0x200), RETURN_ACK_FAILED);
  EXPECT_EQ(chip.ImageOut(), before);
}

// A chip with the timing model on, in the middle of its chip erase.
class ErasingChip : public ::testing::Test {
 protected:
  void StartErase(const std::string& model, int type, uint8_t count) {
    bench_.AddChip(model, [](sim::IspChipConfig& config) { config.timing = true; });
    ASSERT_TRUE(bench_.OpenInBootMode(type));
    generation_ = type == 6 ? Generation::kSecond : Generation::kFirst;
    ASSERT_EQ(Isp().CompareISPPassword(generation_, kShippedPassword), RETURN_OK);
    ASSERT_EQ(Isp().EnableErase(generation_, 0, count), RETURN_OK);
  }
  ISP_Command& Isp() { return bench_.Isp(); }

  IspOnBus bench_;
  Generation generation_ = Generation::kFirst;
};

// A second-generation chip erasing for seconds: EnableCheckData reads 50 busy replies and
// stops; the device is reported busy, never its busy pattern as a value.
TEST_F(ErasingChip, BusyPollingStopsAtItsBound) {
  ASSERT_NO_FATAL_FAILURE(StartErase("NVU161", 6, 0x74));
  EXPECT_EQ(Isp().GetEraseResult(generation_), RETURN_BUSY);
  EXPECT_EQ(Isp().PollCount(), usbwriter::protocol::kPollLimit);
  uint32_t version = 0;
  EXPECT_EQ(Isp().GetFirmwareVersion(generation_, version), RETURN_BUSY);
  EXPECT_EQ(version, 0u);
}

// Given the erase's own time as bound, the erase result waits for the erase to end.
TEST_F(ErasingChip, EraseResultWaitsWithinTheEraseTime) {
  ASSERT_NO_FATAL_FAILURE(StartErase("NVU101", 0, 0x40));
  EXPECT_EQ(Isp().GetEraseResult(generation_, 5000), RETURN_OK);
}

// A first-generation chip still erasing answers busy, to the erase result and to any command.
TEST_F(ErasingChip, FirstGenerationChipAnswersBusyWhileErasing) {
  ASSERT_NO_FATAL_FAILURE(StartErase("NVU101", 0, 0x40));
  EXPECT_EQ(Isp().GetEraseResult(generation_), RETURN_BUSY);
  uint16_t sum = 0;
  EXPECT_EQ(Isp().GetCheckSum(generation_, 0, 0, sum), RETURN_BUSY);
  // Done after its 100 erase steps of 17 ms; the refused checksum request changed nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = RETURN_BUSY;
  while (status != RETURN_OK && std::chrono::steady_clock::now() < deadline)
    status = Isp().GetCheckSum(generation_, 0, 0, sum);
  ASSERT_EQ(status, RETURN_OK);
  EXPECT_EQ(sum, 0xB0B0);
}

TEST_F(ErasingChip, UnpluggedWhilePollingIsAnInFailure) {
  ASSERT_NO_FATAL_FAILURE(StartErase("NVU161", 6, 0x74));
  sim::VirtualHidBus& bus = bench_.Bus().Bus();
  const uint64_t sent = bus.Counters("isp-0").featureTransfers;
  std::thread unplug([&] {
    Eventually([&] { return bus.Counters("isp-0").featureTransfers >= sent + 4; });
    bus.RemoveDevice("isp-0");
  });
  const int status = Isp().GetEraseResult(generation_);
  unplug.join();
  EXPECT_EQ(status, RETURN_IN_FAILED);
  EXPECT_EQ(QueryVersion(Isp(), 6), RETURN_OUT_FAILED);
}

TEST(IspFaults, BootModeRequestThatCannotBeSentIsReportedToTheUser) {
  IspOnBus bench;
  bench.AddChip("NVU101");
  ASSERT_TRUE(bench.Open(0));
  FaultRule rule;
  rule.kind = ReportKind::SetFeature;
  rule.action = FaultAction::Refuse;
  bench.Bus().Bus().AddFault(rule);
  platform::ScriptedMessageBox boxes;
  EXPECT_FALSE(bench.Isp().ReturnBootMode(0, bench.LogSink(), boxes));
  EXPECT_EQ(bench.Log(), std::vector<std::string>{"Failed to return Kernel Mode!!"});
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Return Boot Mode Failed!!");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
}

}  // namespace
}  // namespace nvkit::test
