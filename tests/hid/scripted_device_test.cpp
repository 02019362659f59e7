// The scripted exchange device, driven through the platform HID layer over the bus.
#include "sim/vhid/scripted_device.h"

#include <gtest/gtest.h>

#include "platform/hid/hid_device.h"
#include "test_bus.h"

namespace nvkit::sim {
namespace {

using platform::hid::ReadStatus;

// Each test drives a ScriptedDevice through a host handle from the platform HID layer. script_
// keeps a pointer to the device after its unique_ptr moves into the bus, so tests can arm steps
// and read Surprises().
class ScriptedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceDescriptor descriptor = EchoDescriptor(0xFFF1, 0x7300, "vhid/scripted");
    descriptor.featureReportLength = 9;
    auto device = std::make_unique<ScriptedDevice>(descriptor);
    script_ = device.get();
    ASSERT_TRUE(bus_.Bus().AddDevice(std::move(device)));
    host_ = platform::hid::Open("vhid/scripted");
    ASSERT_TRUE(host_);
  }

  // Reads one input report into a 65-byte buffer and trims it to the length read. Any status other
  // than Ok gives an empty vector, so a time-out and a failure look the same here.
  std::vector<uint8_t> ReadInput(uint32_t timeoutMs = 2000) {
    std::vector<uint8_t> report(65);
    const auto result = host_->Read(report, timeoutMs);
    report.resize(result.status == ReadStatus::Ok ? result.length : 0);
    return report;
  }

  test::TestBus bus_;
  ScriptedDevice* script_ = nullptr;
  std::unique_ptr<platform::hid::Device> host_;
};

TEST_F(ScriptedDeviceTest, ExchangeAsScriptedLeavesNothingOver) {
  const auto command = PaddedReport(65, {0, 0x01, 0x02});
  const auto first = PaddedReport(65, {0, 0x81});
  const auto second = PaddedReport(65, {0, 0x82});
  const auto feature = PaddedReport(9, {0, 0xAA, 0x55});
  // Steps are chained in order: one output answered with two input reports, then a set-feature,
  // then a get-feature for report ID 0 answered with a 9-byte report. Using every step leaves
  // Remaining() at 0.
  script_->ExpectOutput(command, {first, second})
      .ExpectSetFeature(feature)
      .ExpectGetFeature(0, PaddedReport(9, {0, 0x05}));

  EXPECT_EQ(host_->Write(command), 65u);
  EXPECT_EQ(ReadInput(), first);
  EXPECT_EQ(ReadInput(), second);
  EXPECT_TRUE(host_->SetFeature(feature));
  std::vector<uint8_t> answer(9, 0);
  EXPECT_EQ(host_->GetFeature(answer), 9u);
  EXPECT_EQ(answer, PaddedReport(9, {0, 0x05}));
  EXPECT_TRUE(script_->Surprises().empty());
  EXPECT_EQ(script_->Remaining(), 0u);
}

TEST_F(ScriptedDeviceTest, WrongReportIsASurpriseAndGetsNoAnswer) {
  script_->ExpectOutput(PaddedReport(3, {0, 0x01, 0x02}), {PaddedReport(65, {0, 0x81})});
  // The written report differs in its third byte, so the step is not consumed and its reply is
  // never sent. The read gives up after 150 ms, and the surprise names step 1 with both reports in
  // hex.
  host_->Write(std::vector<uint8_t>{0, 0x01, 0x03});
  EXPECT_TRUE(ReadInput(150).empty());
  EXPECT_EQ(script_->Surprises(),
            std::vector<std::string>{"step 1: expected output 00 01 02, got output 00 01 03"});
  EXPECT_EQ(script_->Remaining(), 1u);
}

TEST_F(ScriptedDeviceTest, ReportBeyondTheScriptIsASurprise) {
  const std::vector<uint8_t> feature{0, 1, 2, 3, 4, 5, 6, 7, 8};
  // With accept false, the scripted set-feature is refused, so the first call fails as scripted.
  // The second call has no step left, also fails, and is recorded as a surprise at step 2.
  script_->ExpectSetFeature(feature, /*accept=*/false);
  EXPECT_FALSE(host_->SetFeature(feature));
  EXPECT_FALSE(host_->SetFeature(feature));
  EXPECT_EQ(script_->Surprises(),
            std::vector<std::string>{
                "step 2: nothing expected, got set-feature 00 01 02 03 04 05 06 07 08"});
}

}  // namespace
}  // namespace nvkit::sim
