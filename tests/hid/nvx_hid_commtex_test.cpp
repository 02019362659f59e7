// NvxHidCtrlLib's busy flag and its atomic claim.
#include <atomic>
#include <thread>

#include "nvx_hid_fixture.h"

namespace nvkit::test {
namespace {

// value is written to the flag; stored is what the setter must return, and status what
// NVX_Commtex_Status must report afterwards.
struct FlagValue {
  const char* name;
  uint32_t value;
  uint8_t stored;
  uint8_t status;
};

class NvxHidFlagTest : public ::testing::TestWithParam<FlagValue> {
 protected:
  // The flag outlives a test, so each one leaves it clear for the next.
  void TearDown() override { NVX_SetCommtex_Status(0); }
};

TEST_P(NvxHidFlagTest, StoresTheLowByte) {
  EXPECT_EQ(NVX_SetCommtex_Status(GetParam().value), GetParam().stored);
  EXPECT_EQ(NVX_Commtex_Status(), GetParam().status);
}

// Only the low byte is kept: 0x100 stores 0 and reads as free, while 0x1FF stores 0xFF and
// 0x80000002 stores 2, both reported as status 1.
INSTANTIATE_TEST_SUITE_P(Values, NvxHidFlagTest,
                         ::testing::Values(FlagValue{"Zero", 0, 0, 0}, FlagValue{"One", 1, 1, 1},
                                           FlagValue{"Only256", 0x100, 0, 0},
                                           FlagValue{"LowByteFF", 0x1FF, 0xFF, 1},
                                           FlagValue{"HighBitsIgnored", 0x80000002u, 2, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(NvxHidTest, ClaimWaitsForTheFlagToClear) {
  NVX_SetCommtex_Status(1);
  // With the flag set, a claim with timeout 20 gives up with 0; once cleared, a claim returns 1
  // and sets the flag, so a further claim with timeout 0 fails at once.
  EXPECT_EQ(NVX_ClaimCommtex(20), 0);
  NVX_SetCommtex_Status(0);
  EXPECT_EQ(NVX_ClaimCommtex(20), 1);
  EXPECT_EQ(NVX_Commtex_Status(), 1);
  EXPECT_EQ(NVX_ClaimCommtex(0), 0);
}

TEST_F(NvxHidTest, ClaimIsWokenByARelease) {
  NVX_SetCommtex_Status(1);
  std::thread releaser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NVX_SetCommtex_Status(0);
  });
  // The claim must return 1 once the other thread clears the flag.
  EXPECT_EQ(NVX_ClaimCommtex(5000), 1);
  releaser.join();
}

// Each thread sends commands tagged with its number and checks that the reply it reads is the
// echo of its own command: a request and its reply never interleave with another thread's.
TEST_F(NvxHidTest, ThreadsExchangingThroughTheClaimNeverInterleave) {
  OpenEchoAdapter();
  constexpr int kThreads = 3;
  constexpr int kExchanges = 150;
  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  // Each thread puts its number 1 to 3 in byte 0, so an echo of another thread's command differs
  // from its own.
  auto exchanger = [&](uint8_t thread) {
    for (int i = 0; i < kExchanges; ++i) {
      if (NVX_ClaimCommtex(10000) != 1) {
        ++failures;
        return;
      }
      std::array<uint8_t, 64> command = Command(static_cast<uint8_t>(i));
      command[0] = thread;
      std::array<uint8_t, 64> reply{};
      // A 64-byte report counts as sent when 65 is returned; the flag is cleared only after the
      // reply is read, which keeps each request and reply together.
      const bool sent = NVX_HIDReportOut(0, command.data(), 64, 0) == 65;
      const bool received = NVX_HIDReportIn(0, reply.data(), 64, 2000) == 64;
      NVX_SetCommtex_Status(0);
      if (!sent || !received) ++failures;
      if (reply != command) ++mismatches;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(exchanger, static_cast<uint8_t>(t + 1));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  // Every successful claim is cleared after its exchange, so the flag ends clear.
  EXPECT_EQ(NVX_Commtex_Status(), 0);
}

}  // namespace
}  // namespace nvkit::test
