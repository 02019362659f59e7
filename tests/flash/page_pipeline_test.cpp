// The page pipeline's exchanges in order against a target that answers from a script: each page
// crosses the link while the one before is programmed, no later page's status is waited for
// before a page starts, and the first failure names its page and stops every page after it.
#include "flash/page_pipeline.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kBuffer = 0x20000800;
constexpr uint32_t kPageSize = 0x200;

// Records the overlapped exchanges; the n-th start, routine result or block status (counted from
// 1 over each kind) fails as told.
class ScriptedTarget final : public FlashTarget {
 public:
  int ReadMemory(uint32_t, uint8_t*, uint32_t) override { return 1; }
  int WriteMemory(uint32_t, const uint8_t*, uint32_t) override { return 1; }
  int WriteBlock(uint32_t, const uint8_t*, uint32_t) override { return 1; }
  int RunRoutine(const RgARMCM&, uint32_t) override { return 1; }
  int RoutineResult(uint32_t&) override { return 1; }
  LinkTrouble LastTrouble() override { return {}; }

  bool WritesBesideRoutine() override { return true; }
  int StartRoutine(const RgARMCM& registers, uint32_t) override {
    log.push_back(fmt::format("start {:X} from {:X}", registers.r[0], registers.r[2]));
    return ++starts == failStart ? 1 : 0;
  }
  int SendBlock(uint32_t address, const uint8_t*, uint32_t count) override {
    log.push_back(fmt::format("send {:X} {}", address, count));
    return 0;
  }
  int FinishRoutine(uint32_t& r0) override {
    ++results;
    log.push_back("result");
    r0 = results == returnsOne ? 1 : 0;
    return 0;
  }
  int FinishBlock() override {
    log.push_back("status");
    return ++statuses == failStatus ? 1 : 0;
  }

  void Clear() {
    log.clear();
    starts = results = statuses = failStart = returnsOne = failStatus = 0;
  }

  std::vector<std::string> log;
  int starts = 0, results = 0, statuses = 0;
  int failStart = 0, returnsOne = 0, failStatus = 0;
};

class PagePipelineTest : public ::testing::Test {
 protected:
  PagePipeline::Outcome Put(uint32_t page) {
    return pipeline_.Put(page, kPageSize, std::vector<uint8_t>(kPageSize, 0x5A));
  }
  // Puts pages 0, 0x200, ... up to `count`, stopping at a failure; then drains.
  PagePipeline::Outcome Program(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      if (PagePipeline::Outcome outcome = Put(i * kPageSize); outcome.Failed()) return outcome;
    }
    return pipeline_.Drain();
  }

  ScriptedTarget target_;
  RgARMCM registers_{};
  PagePipeline pipeline_{
      target_, [this](uint32_t page, uint32_t fillEnd, uint32_t buffer) -> const RgARMCM& {
        registers_.r[0] = page;
        registers_.r[1] = fillEnd;
        registers_.r[2] = buffer;
        return registers_;
      }};
};

TEST_F(PagePipelineTest, SlotsAreCountedBetweenTheAlgorithmAndItsStack) {
  EXPECT_EQ(PagePipeline::SlotsFitting(kBuffer, kPageSize, kBuffer + 5 * kPageSize), 3u);
  EXPECT_EQ(PagePipeline::SlotsFitting(kBuffer, kPageSize, kBuffer + 2 * kPageSize + 4), 2u);
  EXPECT_EQ(PagePipeline::SlotsFitting(kBuffer, kPageSize, kBuffer + kPageSize), 1u);
  EXPECT_EQ(PagePipeline::SlotsFitting(kBuffer, kPageSize, kBuffer - 4), 0u);
}

// With three buffers the next page is sent before the page before it starts, so its status is
// never waited for; a page starts only after its own status and its predecessor's result.
TEST_F(PagePipelineTest, ThreeBuffersSendAPageAheadAndReadRepliesInRequestOrder) {
  pipeline_.Reset(kBuffer, kPageSize, 3, 100);
  EXPECT_FALSE(Program(4).Failed());
  const std::vector<std::string> expected{"send 20000800 512",
                                          "send 20000A00 512",
                                          "status",
                                          "start 0 from 20000800",
                                          "send 20000C00 512",
                                          "status",
                                          "result",
                                          "start 200 from 20000A00",
                                          "send 20000800 512",
                                          "status",
                                          "result",
                                          "start 400 from 20000C00",
                                          "status",
                                          "result",
                                          "start 600 from 20000800",
                                          "result"};
  EXPECT_EQ(target_.log, expected);
  EXPECT_TRUE(pipeline_.Idle());
}

// With two buffers a page is sent while the one before is programmed, and started at once.
TEST_F(PagePipelineTest, TwoBuffersAlternate) {
  pipeline_.Reset(kBuffer, kPageSize, 2, 100);
  EXPECT_FALSE(Program(3).Failed());
  const std::vector<std::string> expected{"send 20000800 512",
                                          "status",
                                          "start 0 from 20000800",
                                          "send 20000A00 512",
                                          "result",
                                          "status",
                                          "start 200 from 20000A00",
                                          "send 20000800 512",
                                          "result",
                                          "status",
                                          "start 400 from 20000800",
                                          "result"};
  EXPECT_EQ(target_.log, expected);
}

// A page at a 1 KiB boundary of the buffers crosses in two transfers, each with its status.
TEST_F(PagePipelineTest, ABufferAcrossATransferBoundaryGoesInTwoBlocks) {
  pipeline_.Reset(kBuffer + 0x300, kPageSize, 2, 100);
  EXPECT_FALSE(Program(1).Failed());
  const std::vector<std::string> expected{"send 20000B00 256",
                                          "send 20000C00 256",
                                          "status",
                                          "status",
                                          "start 0 from 20000B00",
                                          "result"};
  EXPECT_EQ(target_.log, expected);
}

TEST_F(PagePipelineTest, TheFirstFailureNamesItsPageAndNothingAfterItStarts) {
  const struct {
    const char* name;
    int ScriptedTarget::*trigger;
    int nth;
    PagePipeline::Step step;
    uint32_t page;
  } cases[] = {{"ProgramPage returns 1", &ScriptedTarget::returnsOne, 2,
                PagePipeline::Step::kProgramResult, 0x200},
               {"a buffer's status fails", &ScriptedTarget::failStatus, 3,
                PagePipeline::Step::kBufferWrite, 0x400},
               {"a start is not sent", &ScriptedTarget::failStart, 2,
                PagePipeline::Step::kProgramLink, 0x200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target_.Clear();
    target_.*c.trigger = c.nth;
    pipeline_.Reset(kBuffer, kPageSize, 3, 100);
    const PagePipeline::Outcome outcome = Program(6);
    EXPECT_EQ(outcome.failed, c.step);
    EXPECT_EQ(outcome.page, c.page);
    EXPECT_TRUE(pipeline_.Idle());
    // No page after the failed one was started.
    for (const std::string& line : target_.log) {
      if (!line.starts_with("start ")) continue;
      EXPECT_LE(std::stoul(line.substr(6), nullptr, 16), c.page) << line;
    }
  }
}

// A page whose ProgramPage failed leaves the statuses of the buffers sent beside it to be read:
// the link stays in step for what comes after the download.
TEST_F(PagePipelineTest, AFailedResultStillReadsTheStatusesDue) {
  target_.returnsOne = 1;
  pipeline_.Reset(kBuffer, kPageSize, 3, 100);
  const PagePipeline::Outcome outcome = Program(4);
  EXPECT_EQ(outcome.failed, PagePipeline::Step::kProgramResult);
  EXPECT_EQ(outcome.page, 0u);
  EXPECT_EQ(outcome.result, 1u);
  EXPECT_EQ(outcome.cleanupStatus, 0);
  // Pages 0x200 and 0x400 were sent; both statuses were read, 0x200's before the result.
  EXPECT_EQ(target_.statuses, 3);
}

}  // namespace
}  // namespace nvkit::nvprobe
