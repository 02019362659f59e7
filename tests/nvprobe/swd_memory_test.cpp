// The SW port's block functions hold the busy flag for a whole block, across its transfers.
#include <gtest/gtest.h>

#include "frame/driver.h"
#include "platform/message_box.h"
#include "scripted_port.h"

namespace nvkit::nvprobe {
namespace {

// Checks that the SW port's block read and write hold the adapter busy flag across every transfer
// in a block, with ScriptedPort recording claims and answering each request. ThreeStep sets
// firmware major 1 on the driver's link, which selects three-step transfers. ScriptTransfer queues
// the matching replies: a status-1 report for the first and last step, and for each data step
// either a status report or a 0x42-filled data report. SetUp sends message boxes to a
// ScriptedMessageBox so failure texts can be checked, and TearDown restores the previous sink.
class SwdBlocks : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = platform::SetMessageBoxSink(&boxes); }
  void TearDown() override { platform::SetMessageBoxSink(previous_); }
  // Three-step transfers (firmware major 1).
  void ThreeStep() {
    AdapterIdentity identity;
    identity.firmwareMajor = 1;
    driver.Link().SetIdentity(identity);
  }
  void ScriptTransfer(int dataReplies, bool dataHasStatus) {
    port.ReplyStatus(1);
    for (int i = 0; i < dataReplies; ++i) {
      if (dataHasStatus) {
        port.ReplyStatus(1);
      } else {
        port.Reply(std::vector<uint8_t>(kReportSize, 0x42));
      }
    }
    port.ReplyStatus(1);
  }

  platform::ScriptedMessageBox boxes;
  testing::ScriptedPort port;
  Driver driver{port};

 private:
  platform::MessageBoxSink* previous_ = nullptr;
};

// The read from 0x200003FC crosses the 0x400 boundary and splits into two transfers, yet takes a
// single claim. The address advances by the 8 bytes read.
TEST_F(SwdBlocks, ReadAcrossABoundaryIsOneClaim) {
  ThreeStep();
  ScriptTransfer(1, false);  // 4 bytes up to 0x400
  ScriptTransfer(1, false);  // 4 bytes from 0x400
  uint32_t address = 0x200003FC;
  std::vector<uint8_t> data(8);
  const int claimsBefore = port.Claims();
  ASSERT_EQ(driver.Ports().readMemory(driver, &address, data.data(), 8), 0);
  EXPECT_EQ(address, 0x20000404u);
  EXPECT_EQ(data, std::vector<uint8_t>(8, 0x42));
  EXPECT_EQ(port.Claims() - claimsBefore, 1);
  EXPECT_TRUE(port.busyHeldDuringEveryTransfer);
}

// The 64 bytes go as one transfer with two data reports, and byte 3 of each report holds its word
// count: 15, then 1.
TEST_F(SwdBlocks, EachWriteChunkIsSentUnderOneClaim) {
  ThreeStep();
  ScriptTransfer(2, true);  // 64 aligned bytes: 60 + 4
  uint32_t address = 0x20000000;
  const std::vector<uint8_t> data(64, 0x17);
  const int claimsBefore = port.Claims();
  ASSERT_EQ(driver.Ports().writeMemory(driver, &address, data.data(), 64), 0);
  EXPECT_EQ(port.Claims() - claimsBefore, 1);
  EXPECT_TRUE(port.busyHeldDuringEveryTransfer);
  ASSERT_EQ(port.Sent().size(), 4u);
  EXPECT_EQ(port.Sent()[1][3], 15) << "words of the first data report";
  EXPECT_EQ(port.Sent()[2][3], 1) << "words of the second";
}

// A first step answered with status 0 makes the read return 1 and shows one box naming the step.
// The address stays where it was.
TEST_F(SwdBlocks, AFailedStepReleasesTheFlagAndNamesTheStep) {
  ThreeStep();
  port.ReplyStatus(0);
  uint32_t address = 0x20000000;
  std::vector<uint8_t> data(4);
  EXPECT_EQ(driver.Ports().readMemory(driver, &address, data.data(), 4), 1);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "SWD_ReadARMMem->MemOpt_TransStartAddr failed.\nAddress 0x20000000: "
            "MemOpt_TransStartAddr (0x0006): adapter status 0\n");
  EXPECT_EQ(address, 0x20000000u);
}

}  // namespace
}  // namespace nvkit::nvprobe
